function index = training_index(c, m, s, inputs, missing, values)
% TRAINING_INDEX  The training rows of a model [C, M, S] of brastow whose
% first INPUTS columns are the inputs, as neighbors_forecast reads them: the
% triples of the rows used (class, membership, side), the number of inputs,
% rows (the row of C of each), and the rows grouped by their input classes
% (keys, the combinations in order; by_group, the rows of each combination
% together, in training order; first and count, where each lies there;
% group_class, group_membership and group_side, the triples in that order).
% Rows holding the class MISSING are left out; MISSING [] keeps every row.
% VALUES, one row for each row of C, are the measured values of the
% outputs (or residuals) that a forecast from measured values averages
% over the neighbors (out_value, by row of C); none by default.
keep = true(size(c, 1), 1);
if ~isempty(missing)
  keep = ~any(c == missing, 2);
end
if nargin < 6
  values = zeros(size(c, 1), 0);
end
index.class = c(keep, :);
index.membership = m(keep, :);
index.side = s(keep, :);
index.inputs = inputs;
index.rows = find(keep);
index.out_value = values;
[index.keys, ~, group] = unique(index.class(:, 1:inputs), 'rows');
% A stable sort keeps the rows of each group in training order.
[~, index.by_group] = sort(group);
counts = accumarray(group(:), 1, [size(index.keys, 1), 1]);
index.first = cumsum([1; counts(1:end - 1)]);
index.count = counts;
index.group_class = index.class(index.by_group, :);
index.group_membership = index.membership(index.by_group, :);
index.group_side = index.side(index.by_group, :);
end
