function qualitative_demo(outdir)
%QUALITATIVE_DEMO  Qualitative model of daily ozone from weather data, scored against baselines.
%
%   QUALITATIVE_DEMO fits a qualitative model of today's ozone to the
%   measured series in data/airquality.csv (New York, May to September
%   1973: ozone, solar radiation, wind and temperature, one row per day,
%   with missing days) over the first two thirds of the days with
%   qualitative_fit: landmarks of each variable, a mask that reads every
%   variable of the two days before, the best mask of each complexity level
%   searched with mexquendel, the one (with the classes, landmarks and way
%   of forecasting) chosen by its one-day-ahead error on the last quarter
%   of those days from three origins, and a model of its own for each weather
%   variable that the mask reads. It forecasts the ozone of the later days
%   with qualitative_predict, one day ahead of each measured day and up to
%   the last day from the last training day (reading forecast weather
%   then), and prints the errors beside persistence, the training mean and
%   a least-squares autoregression with qualitative_validate.
%
%   It writes into the current folder, or into OUTDIR with
%   QUALITATIVE_DEMO(OUTDIR) (created when missing), and nowhere else:
%     REPORT.DAT            the log of the mask searches; an existing
%                           REPORT.DAT is kept and the log appended to it.
%     qualitative_demo.png  the quality of each complexity level, and the
%                           measured against the forecast ozone.
%   The figure is shown when a display is available. The globals that the
%   plug-ins read and the current folder are put back as they were.
%
%   Needs the MEX files mexquendel, brastow and regenerate and the toolbox
%   functions on the path.
%
%   See also QUALITATIVE_FIT, QUALITATIVE_PREDICT, QUALITATIVE_VALIDATE,
%   QUALITATIVE_NONLINEAR_EXAMPLE.

here = fileparts(mfilename('fullpath'));
if nargin < 1
  outdir = pwd;
end
% The current folder is put back when the demo ends, also when it fails;
% the toolbox functions put back the globals they set.
folder = pwd;
restore = onCleanup(@() cd(folder));
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
cd(outdir);

[names, data] = read_series(fullfile(here, 'data', 'airquality.csv'));
days = size(data, 1);
ozone = 1;
fprintf('Data: %d days of %s; missing: %s\n', days, strjoin(names, ', '), ...
        strjoin(arrayfun(@(v) sprintf('%s %d', names{v}, sum(isnan(data(:, v)))), 1:numel(names), ...
                         'UniformOutput', false), ', '));

% About two thirds of the days train the model; they end on a day with
% measured ozone, from which the forecast many days ahead starts.
training_days = find(~isnan(data(1:round(2 * days / 3), ozone)), 1, 'last');
later = (training_days + 1:days)';
if exist('REPORT.DAT', 'file')
  fprintf('\nREPORT.DAT exists in %s: the log of these searches is appended to it.\n', pwd);
end

% The model: the two days before as candidate inputs, the rest chosen by
% its error on the last quarter of the training days.
model = qualitative_fit(data(1:training_days, :), 'output', ozone, 'names', names, 'depth', 3, ...
                        'system', true, 'report', true);
n = numel(names);
fprintf('\nModel of %s over days 1 to %d (mask rows: two days before, the day before, the day)\n', ...
        names{ozone}, training_days);
for v = 1:n
  fprintf('  %-8s landmarks %s\n', names{v}, mat2str(unique(model.to{v}(:))', 4));
end
s = model.selection;
chosen = s.chosen;
fprintf(['Best mask of each level, searched on the days up to each of %d origins, scored one day ahead on ' ...
         'days %d to %d (%s values of %d neighbors, linear part %s):\n'], numel(s.origins), s.rows(1), ...
        s.rows(end), s.value{chosen}, s.neighbors(chosen), s.linear{chosen});
fprintf('  qualms  level  quality  held-out MAE (ppb)  inputs (searched up to day %d)\n', s.origins(end));
shown = find(s.structure == s.structure(chosen) & s.neighbors == s.neighbors(chosen) & ...
             strcmp(s.value, s.value{chosen}) & strcmp(s.linear, s.linear{chosen}));
for i = shown'
  fprintf('  %6d  %5d  %7.4f  %18.2f  %s\n', s.qualms(i), s.level(i), s.quality(i), s.mae(i), ...
          describe_inputs(s.mask{i}, names));
end
fprintf('Chosen mask %s: %s of the day from %s\n', mat2str(model.mask), names{ozone}, ...
        describe_inputs(model.mask, names));
for m = 1:numel(model.system)
  sub = model.system{m};
  fprintf('  for forecasts many days ahead, %s of the day from %s\n', names{sub.output}, ...
          describe_inputs(sub.mask, names));
end

% Forecasts of the later days: one day ahead of each, from the measured
% days before it; and from the last training day on, every day from the
% days before it, measured up to the training day and forecast after it.
one_day = qualitative_predict(model, data);
one_day = one_day(later);
many_days = qualitative_predict(model, data(1:training_days, :), numel(later));
measured = data(later, ozone);
reads = strjoin(names(unique(model.layout.in_col(:)')), ', ');
labels = {sprintf('one day ahead, from the measured %s of the days before', reads)
          sprintf('1 to %d days ahead of day %d, from %s measured up to day %d, forecast after it', ...
                  numel(later), training_days, reads, training_days)};
forecasts = [one_day, many_days];
fprintf('\nForecasts of %s on days %d to %d (%d with measured %s)\n', names{ozone}, later(1), days, ...
        sum(~isnan(measured)), names{ozone});
for k = 1:2
  both = ~isnan(forecasts(:, k)) & ~isnan(measured);
  fprintf('  %s: %d days, mean absolute error %.1f ppb\n', labels{k}, sum(both), ...
          mean(abs(forecasts(both, k) - measured(both))));
end

% The same days scored from rolling origins, one and three days ahead,
% beside what a user would try first.
fprintf('\n');
qualitative_validate(model, data(later, :), 'steps', [1 3]);

short = {sprintf('one day ahead (measured %s before)', reads)
         sprintf('1 to %d days ahead of day %d', numel(later), training_days)};
draw_figure(model.quality, model.qualms, later, measured, forecasts, short, training_days, days);
fprintf('\nWrote %s and %s\n', fullfile(pwd, 'qualitative_demo.png'), fullfile(pwd, 'REPORT.DAT'));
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
when = {'2 days before', 'the day before', 'the same day'};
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

function draw_figure(quality, qualms, later, measured, forecast, label, training_days, days)
% The figure, shown when there is a display, and always saved as
% qualitative_demo.png in the current folder.
handle = open_figure();
subplot(2, 1, 1);
bar(1:numel(quality), quality);
xlabel('complexity level (number of inputs)');
ylabel('quality');
title(sprintf('Quality (qualms = %d) of each level''s best mask, on the days before the held-out ones', qualms));
subplot(2, 1, 2);
% Days without a measurement or a forecast stay empty, so that no line
% crosses them.
plot(later, measured, 'k.-', later, forecast(:, 1), 'ro-', later, forecast(:, 2), 'b^-');
set(gca, 'ylim', [0, max([measured; forecast(:)]) * 1.5]);
xlabel('day (1 = 1 May 1973)');
ylabel('ozone (ppb)');
legend(['measured'; strcat({'forecast: '}, label(:))]);
title(sprintf('Ozone of days %d to %d', training_days + 1, days));
save_figure(handle, 'qualitative_demo.png');
end
