function x = lag_regressors(value, count, lags, columns)
% LAG_REGRESSORS  A constant, then the COLUMNS values of each lag l = 1 to
% LAGS, VALUE(l), for COUNT rows.
x = ones(count, 1 + lags * columns);
for l = 1:lags
  x(:, 1 + (l - 1) * columns + (1:columns)) = value(l);
end
end
