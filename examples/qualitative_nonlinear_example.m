function result = qualitative_nonlinear_example(outdir)
%QUALITATIVE_NONLINEAR_EXAMPLE  A qualitative model of a system with a dead zone and saturation.
%
%   QUALITATIVE_NONLINEAR_EXAMPLE simulates 1,000 steps of
%     y(t) = 0.5 y(t-1) + f(u(t-1)) + noise,  f(u) = sign(u) min(max(|u| - 1, 0), 1)
%   (deadzone_system: a dead zone of half width 1, saturation at 1, a
%   measured input u uniform on [-3, 3], seeded), fits a qualitative model
%   of y on the first 700 steps with qualitative_fit (its default options:
%   three classes, the two steps before as candidate inputs, the mask
%   chosen by its held-out error), and scores its forecasts of the last
%   300 steps with qualitative_validate, one and two steps ahead, beside
%   persistence, the training mean and least squares on the same lags.
%   Two steps ahead the input u(t+1) is forecast by a model of its own: u
%   is noise, so little can be known of it, and the errors of every method
%   grow.
%
%   It writes qualitative_nonlinear_example.png into the current folder,
%   or into OUTDIR (created when missing): the static curve f against the
%   forecasts one step ahead of the toolbox and of the autoregression, and
%   the measured and forecast y over 60 steps. R = ... returns the table
%   of qualitative_validate.
%
%   See also DEADZONE_SYSTEM, QUALITATIVE_FIT, QUALITATIVE_VALIDATE, QUALITATIVE_DEMO.

if nargin < 1
  outdir = pwd;
end
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
[y, u] = deadzone_system(1000, 1);
X = [y u];
training = 1:700;
held_out = 701:1000;
fprintf('Simulated %d steps of y(t) = 0.5 y(t-1) + f(u(t-1)) + noise, f a dead zone with saturation\n', numel(y));

model = qualitative_fit(X(training, :), 'names', {'y', 'u'}, 'system', true);
fprintf('Model chosen by the one-step error from %d origins on steps %d to %d: mask %s\n', ...
        numel(model.selection.origins), model.selection.rows(1), model.selection.rows(end), mat2str(model.mask));
[text, read] = describe_model(model);
fprintf('%s', text);
if isequal(read, [1 1; 1 2])
  fprintf(': the structure of the system\n');
else
  fprintf('\n');
end
% Inputs beyond the training range are few and expected here.
state = warning('off', 'qualitative_recode:outOfRange');
restore = onCleanup(@() warning(state));
r = qualitative_validate(model, X(held_out, :), 'steps', [1 2], 'print', true);
fprintf('One step ahead the toolbox''s mean absolute error is %.0f %% below that of the autoregression.\n', ...
        100 * (1 - r.mae(1, 1) / r.mae(4, 1)));

% The forecasts one step ahead, each from the measured y(t-1) and u(t-1).
one = r.forecast{1};
t = one(:, 1);
f = @(v) sign(v) .* min(max(abs(v) - 1, 0), 1);
handle = open_figure();
subplot(2, 1, 1);
% What each forecast adds to 0.5 y(t-1): the static curve it must learn.
grid_u = linspace(-3, 3, 301)';
plot(grid_u, f(grid_u), 'k-', u(t - 1), one(:, 2) - 0.5 * y(t - 1), 'ro', ...
     u(t - 1), one(:, 5) - 0.5 * y(t - 1), 'b.');
xlabel('measured input u(t-1)');
ylabel('forecast y(t) - 0.5 y(t-1)');
legend('f(u), the system', 'qualitative model, one step ahead', 'autoregression, one step ahead', ...
       'location', 'northwest');
title('The dead zone and saturation as each forecast sees them');
subplot(2, 1, 2);
shown = t <= held_out(1) + 59;
plot(t(shown), y(t(shown)), 'k.-', t(shown), one(shown, 2), 'ro-', t(shown), one(shown, 5), 'b^-');
set(gca, 'ylim', [-2, 3]);
xlabel('step');
ylabel('y');
legend('measured', 'qualitative model, one step ahead of the measured steps', ...
       'autoregression, one step ahead of the measured steps');
title(sprintf('Steps %d to %d', held_out(1), held_out(1) + 59));
save_figure(handle, fullfile(outdir, 'qualitative_nonlinear_example.png'));
if nargout > 0
  result = r;
end
end

function [text, read] = describe_model(model)
% What the model reads: the mask's inputs and the linear part's lags, as
% text, and as rows [lag, column], sorted.
d = model.depth;
[r, c] = find(model.mask < 0);
mask_read = [d - r, c];
linear_read = zeros(0, 2);
if ~isempty(model.linear)
  linear_read = [model.linear(1).lag(:), model.linear(1).column(:)];
end
name = @(p) sprintf('%s(t-%d)', model.names{p(2)}, p(1));
text = sprintf('y(t) from %s', strjoin(arrayfun(@(i) name(mask_read(i, :)), 1:size(mask_read, 1), ...
                                                'UniformOutput', false), ' and '));
text = [text, sprintf(' (qualitative, the %s values of the neighbors)', model.value)];
if ~isempty(linear_read)
  text = [text, sprintf(', plus least squares on %s', ...
                        strjoin(arrayfun(@(i) name(linear_read(i, :)), 1:size(linear_read, 1), ...
                                         'UniformOutput', false), ', '))];
end
read = unique([mask_read; linear_read], 'rows');
end
