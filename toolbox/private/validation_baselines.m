function baselines = validation_baselines(model, keep)
% VALIDATION_BASELINES  What qualitative_validate's baselines of MODEL fit
% on its training rows MODEL.X: mean, the training mean of each output (its
% known values); fits, the lag_baselines on the model's differences (least
% squares and neighbors) and, where the model takes differences of a column
% the baselines read, on the levels (least squares). With KEEP true, for
% qualitative_fit to keep with the model: [] where a least-squares fit
% would warn (a singular system) or fails, so that the validation fits
% them and warns or fails as it would without kept ones.
if nargin > 1 && keep
  ids = {'Octave:singular-matrix', 'Octave:nearly-singular-matrix', 'MATLAB:singularMatrix', ...
         'MATLAB:nearlySingularMatrix', 'MATLAB:rankDeficientMatrix'};
  state = warning();
  restore = onCleanup(@() warning(state)); %#ok<NASGU>
  try
    for i = 1:numel(ids)
      warning('error', ids{i});
    end
    baselines = validation_baselines(model);
  catch
    baselines = [];
  end
  return;
end
outputs = model.output;
baselines.mean = zeros(1, numel(outputs));
for o = 1:numel(outputs)
  values = model.X(:, outputs(o));
  known = values(~isnan(values));
  baselines.mean(o) = sum(known) / numel(known);
end
baselines.fits = {lag_baselines(model, model.differences, {'least squares', 'neighbors'})};
columns = baseline_columns(model);
if any(model.differences([columns.lagged, outputs, columns.same]))
  baselines.fits{2} = lag_baselines(model, false(size(model.differences)), {'least squares'});
end
end
