function qualitative_demo(outdir)
%QUALITATIVE_DEMO  Qualitative model of daily ozone from weather data.
%
%   QUALITATIVE_DEMO recodes the measured series in data/airquality.csv
%   (New York, May to September 1973: ozone, solar radiation, wind and
%   temperature, one row per day, with missing days) into qualitative
%   triples, searches the optimal mask for today's ozone with mexquendel,
%   builds the input/output model of that mask with brastow, forecasts the
%   ozone of the last third of the days from the first two thirds, and
%   turns the forecast back into ppb with regenerate.
%
%   It writes into the current folder, or into OUTDIR with
%   QUALITATIVE_DEMO(OUTDIR): REPORT.DAT, the log of the mask search, and
%   qualitative_demo.png, the quality of each complexity level and the
%   measured against the regenerated ozone.
%
%   Needs the MEX files mexquendel, brastow and regenerate on the path.
%
%   See also QUALITATIVE_RECODE, MEXQUENDEL, BRASTOW, REGENERATE.

here = fileparts(mfilename('fullpath'));
if nargin > 0
  back = pwd;
  restore = onCleanup(@() cd(back));
  cd(outdir);
end
if exist('REPORT.DAT', 'file')
  delete('REPORT.DAT');
end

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

% Qualitative triples: three classes per variable (low, normal, high),
% with landmarks that share the measured values of each out equally.
from = 1:3;
to = cell(1, n);
CLASS = zeros(days, n);
MEMBERSHIP = zeros(days, n);
SIDE = zeros(days, n);
for v = 1:n
  to{v} = equal_share_landmarks(data(:, v), numel(from));
  [CLASS(:, v), MEMBERSHIP(:, v), SIDE(:, v)] = ...
    qualitative_recode(data(:, v), from, to{v}, memb_shape, miss_data);
  fprintf('  %-8s landmarks %s, %d missing\n', names{v}, ...
          mat2str(unique(to{v}(:))', 4), sum(isnan(data(:, v))));
end

% Mask search on the first two thirds of the days: every variable of
% yesterday and the weather of today may explain today's ozone.
training_days = round(2 * days / 3);
candidates = [-1 -1 -1 -1
               1 -1 -1 -1];
max_complexity = 5;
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
% holds a missing class is dropped.
[model_class, model_membership, model_side] = brastow(CLASS, MEMBERSHIP, SIDE, mask);
day_of_row = kept_rows(CLASS, mask, miss_data);
inputs = 1:size(model_class, 2) - 1;
output = size(model_class, 2);
fprintf('\nInput/output model: %d rows (days with complete data) x %d columns\n', ...
        size(model_class, 1), size(model_class, 2));
if numel(day_of_row) ~= size(model_class, 1)
  error('qualitative_demo: brastow kept %d rows, %d were expected', size(model_class, 1), numel(day_of_row));
end

% Regenerating the model's output column gives the measured ozone back.
restored = regenerate(model_class(:, output), model_membership(:, output), ...
                      model_side(:, output), from, to{ozone});
fprintf('Measured ozone regenerated from its triples: largest error %.2g ppb\n', ...
        max(abs(restored - data(day_of_row, ozone))));

% Forecast of the later days from the model rows of the training days.
is_training = day_of_row <= training_days;
test = find(~is_training);
[f_class, f_membership, f_side] = forecast_triples( ...
  model_class(is_training, :), model_membership(is_training, :), model_side(is_training, :), ...
  model_class(test, inputs), model_membership(test, inputs), model_side(test, inputs));
forecast = regenerate(f_class, f_membership, f_side, from, to{ozone});
measured = data(day_of_row(test), ozone);
fprintf('Forecast of %d later days: mean absolute error %.1f ppb, rms error %.1f ppb\n', ...
        numel(test), mean(abs(forecast - measured)), sqrt(mean((forecast - measured) .^ 2)));
fprintf('  (measured mean %.1f ppb; predicting the training mean instead: mean absolute error %.1f ppb)\n', ...
        mean(measured), mean(abs(mean(data(day_of_row(is_training), ozone)) - measured)));

figure_handle = figure('visible', 'off', 'paperunits', 'inches', 'paperposition', [0 0 8 7]);
subplot(2, 1, 1);
bar(1:numel(quality), quality);
xlabel('complexity level (number of inputs)');
ylabel('quality');
title('Best mask of each complexity level');
subplot(2, 1, 2);
% Days without a model row stay empty, so that no line crosses them.
later = (training_days + 1:days)';
measured_line = NaN(size(later));
forecast_line = NaN(size(later));
measured_line(day_of_row(test) - training_days) = measured;
forecast_line(day_of_row(test) - training_days) = forecast;
plot(later, measured_line, 'k.-', later, forecast_line, 'ro-');
xlabel('day (1 = 1 May 1973)');
ylabel('ozone (ppb)');
legend('measured', 'regenerated forecast');
title(sprintf('Ozone of days %d to %d', training_days + 1, days));
print(figure_handle, '-dpng', '-r90', 'qualitative_demo.png');
close(figure_handle);
fprintf('\nWrote %s and %s\n', fullfile(pwd, 'qualitative_demo.png'), fullfile(pwd, 'REPORT.DAT'));
end

function [names, data] = read_series(file)
% A CSV file of one header row and one row per time step; an empty field
% is a missing value.
fid = fopen(file, 'r');
if fid < 0
  error('qualitative_demo: cannot open %s', file);
end
names = strsplit(strtrim(fgetl(fid)), ',');
data = zeros(0, numel(names));
line = fgetl(fid);
while ischar(line)
  data(end + 1, :) = str2double(strsplit(strtrim(line), ',', 'CollapseDelimiters', false));
  line = fgetl(fid);
end
fclose(fid);
end

function to = equal_share_landmarks(x, count)
% Landmarks at the smallest value, the 1/count, 2/count, ... points of the
% sorted measured values, and the largest value, as regenerate's TO.
x = sort(x(~isnan(x)));
points = x(max(1, round((0:count) / count * numel(x))));
to = [points(1:count)'; points(2:count + 1)'];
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

function rows = kept_rows(class, mask, miss_data)
% For each window that holds no missing class under a mask entry, the data
% row of its last mask row, that is of the output.
depth = size(mask, 1);
[r, c] = find(mask ~= 0);
rows = zeros(0, 1);
for w = 1:size(class, 1) - depth + 1
  if ~any(class(sub2ind(size(class), w + r - 1, c)) == miss_data)
    rows(end + 1, 1) = w + depth - 1;
  end
end
end

function [class, membership, side] = forecast_triples(c, m, s, c_in, m_in, s_in)
% Each forecast comes from the five training rows nearest in the inputs:
% rows with the same input classes when there are any, else all rows. The
% distance uses the class plus the position in the class, side*(1-m),
% which runs from -0.5 to 0.5. The output class of the largest inverse-
% distance weight wins; its position is the weighted mean of theirs.
output = size(c, 2);
position = c(:, 1:output - 1) + s(:, 1:output - 1) .* (1 - m(:, 1:output - 1));
out_position = s(:, output) .* (1 - m(:, output));
count = size(c_in, 1);
class = zeros(count, 1);
membership = ones(count, 1);
side = zeros(count, 1);
for i = 1:count
  here = c_in(i, :) + s_in(i, :) .* (1 - m_in(i, :));
  near = find(all(bsxfun(@eq, c(:, 1:output - 1), c_in(i, :)), 2));
  if isempty(near)
    near = (1:size(c, 1))';
  end
  distance = sqrt(sum(bsxfun(@minus, position(near, :), here) .^ 2, 2));
  [distance, order] = sort(distance);
  keep = 1:min(5, numel(near));
  near = near(order(keep));
  weight = 1 ./ (distance(keep) + 0.01);
  classes = unique(c(near, output));
  score = zeros(size(classes));
  for k = 1:numel(classes)
    score(k) = sum(weight(c(near, output) == classes(k)));
  end
  [~, best] = max(score);
  class(i) = classes(best);
  same = c(near, output) == class(i);
  p = sum(weight(same) .* out_position(near(same))) / sum(weight(same));
  membership(i) = 1 - abs(p);
  side(i) = sign(p);
end
end
