function index = training_index(c, m, s, inputs, missing)
% TRAINING_INDEX  The training rows of a model [C, M, S] of brastow whose
% first INPUTS columns are the inputs, as neighbors_forecast reads them: the
% triples of the rows used (class, membership, side), the number of inputs,
% and rows, the row of C of each. Rows holding the class MISSING are left
% out; MISSING [] keeps every row.
keep = true(size(c, 1), 1);
if ~isempty(missing)
  keep = ~any(c == missing, 2);
end
index.class = c(keep, :);
index.membership = m(keep, :);
index.side = s(keep, :);
index.inputs = inputs;
index.rows = find(keep);
end
