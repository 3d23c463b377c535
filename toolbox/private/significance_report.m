function handle = significance_report(R)
% SIGNIFICANCE_REPORT  Prints the table of a significance test R (of
% qualitative_significance) and draws the surrogates' best qualities of the
% named mask's level as a histogram (mean, 95th percentile), the data's quality marked; returns the
% figure, which is shown where there is a display and made invisible
% elsewhere.
fprintf('Significance of the best mask of each level: %d %s surrogates, seed %d\n', R.n, R.surrogate, R.seed);
fprintf('%6s %10s %12s %12s %12s %9s\n', 'level', 'quality', 'surrogates', '95th pct', 'at or above', 'p-value');
for k = 1:numel(R.quality)
  row = sort(R.surrogates(k, :));
  fprintf('%6d %10.4f %12.4f %12.4f %12d %9.4f\n', k, R.quality(k), mean(row), ...
          row(max(1, ceil(0.95 * numel(row)))), sum(row >= R.quality(k)), R.p(k));
end
if R.level > 0
  fprintf('Mask of level %d: quality %.4f, p-value %.4f\n', R.level, R.mask_quality, R.mask_p);
  disp(R.mask);
else
  fprintf('No mask has a quality above 0: p-value 1\n');
end
if exist('have_window_system', 'builtin') || exist('have_window_system', 'file')
  show = have_window_system();
else
  show = usejava('awt');
end
visibility = {'off', 'on'};
handle = figure('visible', visibility{show + 1});
level = max(R.level, 1);
values = R.surrogates(min(level, size(R.surrogates, 1)), :);
% Bins over the surrogates and the data's quality alike.
low = min([values(:); R.mask_quality]);
high = max([values(:); R.mask_quality]);
centers = linspace(low, high + (high == low), 40);
counts = hist(values, centers);
bar(centers, counts, 1);
hold on;
top = max([counts(:); 1]);
plot([R.mask_quality, R.mask_quality], [0, 1.05 * top], 'r-', 'linewidth', 2);
hold off;
pad = 0.05 * max(high - low, eps);
set(gca(), 'xlim', [low - pad, high + pad], 'ylim', [0, 1.1 * top]);
xlabel('best quality of the level');
ylabel('surrogates');
title(sprintf('Level %d: %d %s surrogates, the data''s quality in red (p = %.4g)', level, R.n, R.surrogate, R.mask_p));
end
