function value = linear_values(linear, L, t, differences)
% LINEAR_VALUES  The linear part of a forecast of the rows T of the
% measured values L: for each output o, LINEAR(o).coefficients(1) plus
% coefficients(j+1) times the modelled value (the difference where
% DIFFERENCES marks the column) of column LINEAR(o).column(j) at row
% T - LINEAR(o).lag(j). NaN where a value read is missing or before the
% first row.
t = t(:);
value = NaN(numel(t), numel(linear));
for o = 1:numel(linear)
  part = linear(o);
  total = repmat(part.coefficients(1), numel(t), 1);
  for j = 1:numel(part.lag)
    at = t - part.lag(j);
    c = part.column(j);
    z = NaN(numel(t), 1);
    back = double(differences(c));
    ok = at - back >= 1;
    z(ok) = L(at(ok), c);
    if differences(c)
      z(ok) = z(ok) - L(at(ok) - 1, c);
    end
    total = total + part.coefficients(j + 1) * z;
  end
  value(:, o) = total;
end
end
