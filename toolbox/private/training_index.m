function index = training_index(c, m, s, inputs, missing, values)
% TRAINING_INDEX  The training rows of a model [C, M, S] of brastow whose
% first INPUTS columns are the inputs, as neighbors_forecast reads them: the
% triples of the rows used (class, membership, side), the number of inputs,
% and rows, the row of C of each. Rows holding the class MISSING are left
% out; MISSING [] keeps every row. VALUES, one row for each row of C, are
% the measured values of the outputs (or residuals) that a forecast from
% measured values averages over the neighbors (out_value, by row of C);
% none by default.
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
end
