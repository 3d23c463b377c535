function qualitative_demo(outdir)
%QUALITATIVE_DEMO  Qualitative model of daily ozone from weather data.
%
%   QUALITATIVE_DEMO recodes the measured series in data/airquality.csv
%   (New York, May to September 1973: ozone, solar radiation, wind and
%   temperature, one row per day, with missing days) into qualitative
%   triples, searches the optimal mask for today's ozone over the first two
%   thirds of the days with mexquendel, builds the input/output model of
%   that mask with brastow, forecasts the ozone of the last third of the
%   days with qualitative_forecast, one day ahead of the measured days and
%   many days ahead of the last training day, and turns the forecasts back
%   into ppb with regenerate.
%
%   It writes into the current folder, or into OUTDIR with
%   QUALITATIVE_DEMO(OUTDIR) (created when missing), and nowhere else:
%     REPORT.DAT            the log of the mask search; an existing
%                           REPORT.DAT is kept and the log appended to it.
%     qualitative_demo.png  the quality of each complexity level, and the
%                           measured against the forecast ozone.
%   The figure is shown when a display is available. The globals that the
%   plug-ins read and the current folder are put back as they were.
%
%   Needs the MEX files mexquendel, brastow and regenerate and the toolbox
%   functions on the path.
%
%   See also QUALITATIVE_RECODE, QUALITATIVE_LANDMARKS, QUALITATIVE_FORECAST,
%   QUALITATIVE_MODEL_ROWS, MEXQUENDEL, BRASTOW, REGENERATE.

here = fileparts(mfilename('fullpath'));
if nargin < 1
  outdir = pwd;
end
% What the demo changes in the session is put back when it ends, also
% when it fails.
restore = onCleanup(session_restorer({'qualms', 'repo', 'meth_search', 'miss_data', 'memb_shape', 'valida_dat'}));
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
cd(outdir);

[names, data] = read_series(fullfile(here, 'data', 'airquality.csv'));
[days, n] = size(data);
ozone = 1;
fprintf('Data: %d days of %s\n', days, strjoin(names, ', '));

global qualms repo meth_search miss_data memb_shape valida_dat
qualms = 1;        % quality weighted by how well the input states are observed
repo = 1;          % log the search to REPORT.DAT
meth_search = 1;
miss_data = -1;    % class of a missing sample
memb_shape = 0;    % bell-shaped memberships
valida_dat = 1;

% About two thirds of the days train the model; they end on a day with
% measured ozone, from which the forecast many days ahead starts.
training_days = find(~isnan(data(1:round(2 * days / 3), ozone)), 1, 'last');

% Qualitative triples: three classes per variable (low, normal, high),
% with landmarks that share the measured values of the training days out
% equally.
to = cell(1, n);
CLASS = zeros(days, n);
MEMBERSHIP = zeros(days, n);
SIDE = zeros(days, n);
for v = 1:n
  [from, to{v}] = qualitative_landmarks(data(1:training_days, v), 3);
  [CLASS(:, v), MEMBERSHIP(:, v), SIDE(:, v)] = qualitative_recode(data(:, v), from, to{v});
  fprintf('  %-8s landmarks %s, %d missing\n', names{v}, ...
          mat2str(unique(to{v}(:))', 4), sum(isnan(data(:, v))));
end

% Mask search on the training days: every variable of yesterday and the
% weather of today may explain today's ozone.
candidates = [-1 -1 -1 -1
               1 -1 -1 -1];
max_complexity = 5;
if exist('REPORT.DAT', 'file')
  fprintf('\nREPORT.DAT exists in %s: the log of this search is appended to it.\n', pwd);
end
[mask, entropy, reduction, quality, level_masks] = mexquendel( ...
  CLASS(1:training_days, :), MEMBERSHIP(1:training_days, :), candidates, max_complexity);
fprintf('\nMask search over days 1 to %d (rows: yesterday, today)\n', training_days);
fprintf('  level  entropy  reduction  quality  inputs\n');
for k = 1:numel(quality)
  level_mask = level_masks(:, (k - 1) * n + (1:n));
  fprintf('  %5d  %7.4f  %9.4f  %7.4f  %s\n', k, entropy(k), reduction(k), quality(k), ...
          describe_inputs(level_mask, names));
end
fprintf('Best mask: %s\n', mat2str(mask));
fprintf('  today''s %s from %s\n', names{ozone}, describe_inputs(mask, names));

% Input/output model of the best mask over all days; a day whose window
% holds a missing class is dropped. brastow itself tells which day each
% model row belongs to.
[model_class, model_membership, model_side] = brastow(CLASS, MEMBERSHIP, SIDE, mask);
day_of_row = qualitative_model_rows(CLASS, mask);
output = size(model_class, 2);
fprintf('\nInput/output model: %d rows (days with complete data) x %d columns\n', ...
        size(model_class, 1), size(model_class, 2));

% Regenerating the model's output column gives the measured ozone back,
% within the range that the classes regenerate: from one class width below
% the lowest landmark to one above the highest.
restored = regenerate(model_class(:, output), model_membership(:, output), ...
                      model_side(:, output), from, to{ozone});
lowest = 2 * to{ozone}(1, 1) - to{ozone}(2, 1);
highest = 2 * to{ozone}(2, end) - to{ozone}(1, end);
inside = data(day_of_row, ozone) >= lowest & data(day_of_row, ozone) <= highest;
fprintf('Measured ozone regenerated from its triples: largest error %.2g ppb\n', ...
        max(abs(restored(inside) - data(day_of_row(inside), ozone))));

% Forecasts of the later days from the model rows of the training days:
% with the best mask, one day ahead of the measured days; and with a mask
% that also reads yesterday's ozone, one day ahead and many days ahead of
% the last training day, yesterday's ozone then being the forecast.
later = (training_days + 1:days)';
measured = data(later, ozone);
with_ozone = [-1 0 0 0
               1 0 0 -2];
cases = {mask, 'one', 'best mask, one day ahead'
         with_ozone, 'one', 'yesterday''s ozone, one day ahead'
         with_ozone, 'multi', 'yesterday''s ozone, many days ahead'};
forecast = NaN(numel(later), size(cases, 1));
for k = 1:size(cases, 1)
  [case_mask, steps] = cases{k, 1:2};
  forecast(:, k) = forecast_ozone(CLASS, MEMBERSHIP, SIDE, case_mask, steps, training_days, from, to{ozone});
  both = ~isnan(forecast(:, k)) & ~isnan(measured);
  fprintf('Forecast (%s) of %d later days with measured ozone: mean absolute error %.1f ppb, rms error %.1f ppb\n', ...
          cases{k, 3}, sum(both), mean(abs(forecast(both, k) - measured(both))), ...
          sqrt(mean((forecast(both, k) - measured(both)) .^ 2)));
end
known = ~isnan(measured);
is_training = day_of_row <= training_days;
fprintf('  (measured mean %.1f ppb; predicting the training mean instead: mean absolute error %.1f ppb)\n', ...
        mean(measured(known)), mean(abs(mean(data(day_of_row(is_training), ozone)) - measured(known))));

shown = [1, 3];
draw_figure(quality, later, measured, forecast(:, shown), cases(shown, 3), training_days, days);
fprintf('\nWrote %s and %s\n', fullfile(pwd, 'qualitative_demo.png'), fullfile(pwd, 'REPORT.DAT'));
end

function values = forecast_ozone(class, membership, side, mask, steps, training_days, from, to)
% The regenerated forecasts of the output of MASK for the days after the
% training days, from the model rows of the training days; NaN where the
% inputs of a day are missing.
[model_class, model_membership, model_side] = brastow(class, membership, side, mask);
training = qualitative_model_rows(class, mask) <= training_days;
new = training_days - size(mask, 1) + 2:size(class, 1);
[f_class, f_membership, f_side] = qualitative_forecast( ...
  model_class(training, :), model_membership(training, :), model_side(training, :), mask, ...
  class(new, :), membership(new, :), side(new, :), 'steps', steps);
global miss_data
made = f_class ~= miss_data;
values = NaN(size(f_class));
values(made) = regenerate(f_class(made), f_membership(made), f_side(made), from, to);
end

function restorer = session_restorer(names)
% A function that puts back the current folder and the globals NAMES as
% they are now: their values, or undeclared.
folder = pwd;
declared = ismember(names, who('global'));
values = cell(size(names));
for i = find(declared)
  values{i} = global_value(names{i});
end
restorer = @() restore_session(folder, names, declared, values);
end

function restore_session(folder, names, declared, values)
cd(folder);
for i = 1:numel(names)
  if declared(i)
    eval(sprintf('global %s; %s = values{i};', names{i}, names{i}));
  else
    clear('-global', names{i});
  end
end
end

function value = global_value(name)
eval(sprintf('global %s; value = %s;', name, name));
end

function [names, data] = read_series(file)
% A CSV file of one header row and one row per time step; an empty field
% is a missing value.
fid = fopen(file, 'r');
if fid < 0
  error('qualitative_demo:noData', 'qualitative_demo: cannot open %s', file);
end
closer = onCleanup(@() fclose(fid));
names = strsplit(strtrim(fgetl(fid)), ',');
columns = textscan(fid, repmat('%f', 1, numel(names)), 'Delimiter', ',', 'EmptyValue', NaN, ...
                   'CollectOutput', true);
data = columns{1};
end

function text = describe_inputs(mask, names)
% The inputs of a mask as variable names with their delays.
when = {'yesterday', 'today'};
depth = size(mask, 1);
[r, c] = find(mask < 0);
parts = cell(1, numel(r));
for i = 1:numel(r)
  parts{i} = sprintf('%s %s', names{c(i)}, when{end - depth + r(i)});
end
if isempty(parts)
  text = '(none)';
else
  text = strjoin(parts, ', ');
end
end

function draw_figure(quality, later, measured, forecast, label, training_days, days)
% The figure, shown when there is a display, and always saved as
% qualitative_demo.png in the current folder.
if exist('have_window_system', 'builtin') || exist('have_window_system', 'file')
  show = have_window_system();
else
  show = usejava('awt');
end
visibility = {'off', 'on'};
handle = figure('visible', visibility{show + 1}, 'paperunits', 'inches', 'paperposition', [0 0 8 7]);
subplot(2, 1, 1);
bar(1:numel(quality), quality);
xlabel('complexity level (number of inputs)');
ylabel('quality');
title('Best mask of each complexity level');
subplot(2, 1, 2);
% Days without a measurement or a forecast stay empty, so that no line
% crosses them.
plot(later, measured, 'k.-', later, forecast(:, 1), 'ro-', later, forecast(:, 2), 'b^-');
set(gca, 'ylim', [0, max([measured; forecast(:)]) * 1.3]);
xlabel('day (1 = 1 May 1973)');
ylabel('ozone (ppb)');
legend(['measured'; strcat({'forecast: '}, label(:))]);
title(sprintf('Ozone of days %d to %d', training_days + 1, days));
print(handle, '-dpng', '-r90', 'qualitative_demo.png');
if ~show
  close(handle);
end
end
