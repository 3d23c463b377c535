function base = lag_baselines(model, differences, methods)
% LAG_BASELINES  The equations of qualitative_validate's lag baselines of
% MODEL, fitted on its training rows MODEL.X: on the differences of the
% columns DIFFERENCES (1 x n logical), for each of METHODS ('least squares',
% 'neighbors'). Every column of baseline_columns is regressed on the lags of
% the lagged columns with a constant; outputs{m} forecasts the outputs,
% which also read the columns "same" at their own time; others{m} the
% columns "others", from the past alone (for many steps). Method 'least
% squares': coefficients, one column each, from the rows where the
% regressors and that target are known; 'neighbors': the regressors of the
% rows where all of them and all targets are known, each divided by its
% standard deviation (scale; 1 where it is 0 or NaN), and those rows'
% targets, which the mean of the 5 nearest averages.
columns = baseline_columns(model);
lags = columns.lags;
Z = modelled_values(model.X, differences);
rows = (lags + 1:size(Z, 1))';
past = lag_regressors(@(l) Z(rows - l, columns.lagged), numel(rows), lags, numel(columns.lagged));
base = struct('differences', logical(differences(:)'), 'methods', {methods(:)'}, 'outputs', {cell(1, numel(methods))}, ...
              'others', {cell(1, numel(methods))});
for m = 1:numel(methods)
  base.outputs{m} = fit_lags([past, Z(rows, columns.same)], Z(rows, model.output), methods{m});
  base.others{m} = fit_lags(past, Z(rows, columns.others), methods{m});
end
end

function fit = fit_lags(x, y, method)
% The equations of the targets Y (one column each) on the regressors X,
% whose first column is the constant.
if strcmp(method, 'least squares')
  fit.coefficients = zeros(size(x, 2), size(y, 2));
  for e = 1:size(y, 2)
    use = all(~isnan(x), 2) & ~isnan(y(:, e));
    fit.coefficients(:, e) = x(use, :) \ y(use, e);
  end
else
  use = all(~isnan(x), 2) & all(~isnan(y), 2);
  regressors = x(use, 2:end);
  fit.scale = std(regressors, 0, 1);
  fit.scale(~(fit.scale > 0)) = 1;
  fit.regressors = bsxfun(@rdivide, regressors, fit.scale);
  fit.targets = y(use, :);
end
end
