function index = training_index(c, m, s, inputs, missing, values)
% TRAINING_INDEX  The training rows of a model [C, M, S] of brastow whose
% first INPUTS columns are the inputs, grouped for neighbors_forecast: the
% positions of their inputs and outputs, the rows of each combination of
% input classes, and those rows together, in training order. Rows holding
% the class MISSING are left out; MISSING [] keeps every row. VALUES, one
% row for each row of C, are the measured values of the outputs that a
% forecast from measured values averages (out_value, in the order of
% position); none by default.
if nargin < 6
  values = zeros(size(c, 1), 0);
end
if ~isempty(missing)
  keep = ~any(c == missing, 2);
  c = c(keep, :);
  m = m(keep, :);
  s = s(keep, :);
  values = values(keep, :);
end
index.out_value = values;
in = 1:inputs;
out = inputs + 1:size(c, 2);
index.position = c(:, in) + s(:, in) .* (1 - m(:, in));
index.out_class = c(:, out);
index.out_position = s(:, out) .* (1 - m(:, out));
[index.keys, ~, group] = unique(c(:, in), 'rows');
% A stable sort keeps the rows of each group in training order.
[~, index.by_group] = sort(group);
counts = accumarray(group(:), 1, [size(index.keys, 1), 1]);
index.first = cumsum([1; counts(1:end - 1)]);
index.count = counts;
index.group_position = index.position(index.by_group, :);
index.group_out_class = index.out_class(index.by_group, :);
index.group_out_position = index.out_position(index.by_group, :);
end
