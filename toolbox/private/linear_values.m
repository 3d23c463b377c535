function value = linear_values(linear, L, t, differences)
% LINEAR_VALUES  The linear part of a forecast of the rows T of the
% measured values L: for each output o, LINEAR(o).coefficients(1) plus
% coefficients(j+1) times the modelled value (the difference where
% DIFFERENCES marks the column) of column LINEAR(o).column(j) at row
% T - LINEAR(o).lag(j). NaN where a value read is missing or before the
% first row. The terms are added in that order, j = 1 first.
t = t(:);
count = numel(t);
value = NaN(count, numel(linear));
for o = 1:numel(linear)
  part = linear(o);
  constant = part.coefficients(1);
  total = constant(ones(count, 1));
  lags = numel(part.lag);
  if lags == 0
    value(:, o) = total;
    continue;
  end
  % Every value read at once: z(:, j) is that of lag j.
  column = reshape(part.column, 1, []);
  at = bsxfun(@minus, t, reshape(part.lag, 1, []));
  back = double(reshape(differences(column), 1, []));
  ok = bsxfun(@ge, at, 1 + back);
  where = bsxfun(@plus, at, (column - 1) * size(L, 1));
  step = bsxfun(@and, ok, back > 0);
  % As columns, whatever the orientation of L: z(i + (j - 1) * count).
  where = where(:);
  ok = ok(:);
  step = step(:);
  z = NaN(count * lags, 1);
  z(ok) = L(where(ok));
  z(step) = z(step) - reshape(L(where(step) - 1), [], 1);
  z = reshape(z, count, lags);
  for j = 1:lags
    total = total + part.coefficients(j + 1) * z(:, j);
  end
  value(:, o) = total;
end
end
