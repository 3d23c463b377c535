function model = fit_significance(model, X, options)
% FIT_SIGNIFICANCE  The p-value of the mask that qualitative_fit chose, with
% its options "significance" (N; 0: none), "surrogate" and "seed": stored
% in MODEL.significance ([] without), printed with the mask, and a warning
% qualitative_fit:notSignificant above 0.05. The surrogates of "shuffle" and
% "shift" are searched by qualitative_significance over all rows of X
% recoded with the model's landmarks, those of "fourier" by
% qualitative_fit_significance; the report is not written for them.
model.significance = [];
n = options.significance;
if n == 0
  return;
end
seed = options.seed;
if isempty(seed)
  seed = mod(floor(now * 8.64e7), 2147483647);
end
if strcmp(options.surrogate, 'fourier')
  R = qualitative_fit_significance(model, X, n, 'seed', seed);
else
  Z = modelled_values(X, model.differences);
  C = zeros(size(Z));
  M = zeros(size(Z));
  state = warning('off', 'qualitative_recode:outOfRange');
  for j = 1:size(Z, 2)
    [C(:, j), M(:, j)] = qualitative_recode(Z(:, j), model.from{j}, model.to{j}, model.shape, -1);
  end
  warning(state);
  restore = set_globals({'qualms', 'repo'}, {model.qualms, 0}); %#ok<NASGU>
  R = qualitative_significance(C, M, model.candidates, model.options.max_complexity, n, ...
                               'surrogate', options.surrogate, 'seed', seed, 'mask', model.mask);
end
model.significance = struct('surrogate', R.surrogate, 'n', R.n, 'seed', R.seed, 'quality', R.quality, ...
                            'surrogates', R.surrogates, 'p', R.p, 'level', R.level, ...
                            'mask_quality', R.mask_quality, 'mask_p', R.mask_p);
fprintf('qualitative_fit: mask %s, p-value %.4g against %d %s surrogates (seed %d)\n', mat2str(model.mask), ...
        R.mask_p, n, R.surrogate, R.seed);
if R.mask_p > 0.05
  warning('qualitative_fit:notSignificant', ...
          'qualitative_fit: the chosen mask''s p-value is %.4g against %d %s surrogates: its quality may be chance', ...
          R.mask_p, n, R.surrogate);
end
end
