function counts = bad_inputs(out_file)
% BAD_INPUTS  Calls every public function of the toolbox with bad inputs:
% each argument of a good call, each option's value and each field of a
% fitted model replaced by a value of the wrong kind, size or range. Every
% call must end with an error whose identifier begins with the function's
% name (or, for the option checks, succeed on a value that is in fact
% good), write no file in its folder and stay under the memory limit that
% scripts/bad_inputs.sh sets. Prints one line per call that breaks this,
% and the counts; writes every call's outcome to OUT_FILE when given.
% The split-search functions may end with the identifier of another of them
% that they call (as their help says), qualitative_model_rows with
% brastow's for faults of the mask and the globals. Run in Octave with the
% toolbox and the MEX files on the path.
global qualms repo meth_search miss_data memb_shape valida_dat
qualms = 1; repo = 0; meth_search = 1; miss_data = -1; memb_shape = 0; valida_dat = 1;
warning('off', 'all');
rand('state', 1);
u = sin((1:300)' * 0.7) + sin((1:300)' * 0.13);
y = [0; max(abs(u(1:end - 1)) - 0.5, 0) .* sign(u(1:end - 1))];
X = [y u];
model = qualitative_fit(X(1:240, :), 'names', {'y', 'u'});
x = repmat([1; 2; 3], 5, 1);
[C, M, S] = brastow(x, ones(15, 1), zeros(15, 1), [-1; 1]);
class = mod((1:40)' * [1 2 3], 4);
membership = ones(40, 3);
mask = [-1 -2 -3; -4 -5 1];
parts = qualitative_search_plan(class, membership, mask, 3, 2);
result = qualitative_search_part(class, membership, mask, 3, parts{1});

bad = {[], NaN, Inf, -Inf, -1, 0, 0.5, 1e9, 2^53, 'yes', "", {}, {1}, struct(), struct('a', {1, 2}), ...
       true, int8(5), 1i, [1 2; 3 4], ones(1, 3), zeros(0, 3), @sin};
sizes = {1e9, 1e12, 2^31, 2^53, 1e300};
calls = {};

% Each argument of a good call replaced by each bad value.
good = {
  'qualitative_fit',           {X}
  'qualitative_predict',       {model, X}
  'qualitative_predict',       {model, X(1:240, :), 3}
  'qualitative_validate',      {model, X(241:end, :)}
  'qualitative_landmarks',     {u, 3}
  'qualitative_recode',        {[17; 20; 4; NaN], [1 2 3], [0 10 20; 10 20 30], 1, -1}
  'qualitative_model_rows',    {[1 1; 2 1; -1 2; 1 2; 2 1], [-1 0; -2 1]}
  'qualitative_forecast',      {C, M, S, [-1; 1], [1; NaN; NaN; NaN], ones(4, 1), zeros(4, 1)}
  'qualitative_search_plan',   {class, membership, mask, 3, 2}
  'qualitative_search_part',   {class, membership, mask, 3, parts{1}}
  'qualitative_search_merge',  {parts, {result}}
  'qualitative_search_parallel', {class, membership, mask, 3, 'serial'}
  'qualitative_search_save_plan', {'plan.mat', class, membership, mask, 3, 2}
  'qualitative_search_run_part', {'plan.mat', 1}
  'qualitative_search_merge_saved', {'plan.mat'}
};
for g = 1:rows(good)
  [name, args] = good{g, :};
  for a = 1:numel(args)
    for b = 1:numel(bad)
      changed = args;
      changed{a} = bad{b};
      calls{end + 1} = {name, changed};
    end
  end
  calls{end + 1} = {name, {}};
  calls{end + 1} = {name, [args, {1}]};
end

% Each option's value: bad kinds and absurd sizes.
options = {
  'qualitative_fit',      {X},                       {'output', 'depth', 'inputs', 'same_time', 'differences', 'classes', ...
                                                      'landmarks', 'max_complexity', 'select', 'holdout', 'qualms', ...
                                                      'system', 'report', 'neighbors', 'shape', 'names', 'nonsense'}
  'qualitative_validate', {model, X(241:end, :)},    {'steps', 'history', 'print', 'nonsense'}
  'qualitative_predict',  {model, X(1:240, :), 3},   {'future', 'nonsense'}
  'qualitative_forecast', {C, M, S, [-1; 1], [1; NaN; NaN; NaN], ones(4, 1), zeros(4, 1)}, {'neighbors', 'steps', 'miss_data', 'nonsense'}
  'qualitative_search_parallel', {class, membership, mask, 3, 'serial'}, {'parts', 'threads', 'timeout', 'server_path', 'nonsense'}
};
for o = 1:rows(options)
  [name, args, names] = options{o, :};
  for i = 1:numel(names)
    for b = 1:numel(bad)
      calls{end + 1} = {name, [args, {names{i}, bad{b}}]};
    end
    for s = 1:numel(sizes)
      calls{end + 1} = {name, [args, {names{i}, sizes{s}}]};
    end
  end
end
for s = 1:numel(sizes)
  calls{end + 1} = {'qualitative_predict', {model, X, sizes{s}}};
  calls{end + 1} = {'qualitative_landmarks', {u, sizes{s}}};
  calls{end + 1} = {'qualitative_search_plan', {class, membership, mask, 3, sizes{s}}};
end

% Each field of the model changed or removed, in every function that takes a model.
fields = fieldnames(model);
for f = 1:numel(fields)
  for b = 1:numel(bad)
    changed = model;
    changed.(fields{f}) = bad{b};
    calls{end + 1} = {'qualitative_predict', {changed, X}};
    calls{end + 1} = {'qualitative_validate', {changed, X(241:end, :)}};
  end
  calls{end + 1} = {'qualitative_predict', {rmfield(model, fields{f}), X}};
end

% The saved files of an array job, each with a variable missing or wrong.
folder = tempname();
mkdir(folder);
start = cd(folder);
cleanup = onCleanup(@() finish(start, folder));
qualitative_search_save_plan('plan.mat', class, membership, mask, 3, 2);
saved = load('plan.mat');
files = {struct('search', 7), struct('search', [saved.search, saved.search]), struct('other', 1), ...
         struct('search', rmfield(saved.search, 'parts')), struct('search', rmfield(saved.search, 'class'))};
for i = 1:numel(files)
  one = files{i};
  save('-v7', sprintf('bad%d.mat', i), '-struct', 'one');
  calls{end + 1} = {'qualitative_search_run_part', {sprintf('bad%d.mat', i), 1}};
  calls{end + 1} = {'qualitative_search_merge_saved', {sprintf('bad%d.mat', i)}};
end
fid = fopen('header.mat', 'w');
fwrite(fid, ['MATLAB 5.0 MAT-file', repmat(' ', 1, 109), char([0 1 'I' 'M'])]);
fclose(fid);
calls{end + 1} = {'qualitative_search_run_part', {'header.mat', 1}};
calls{end + 1} = {'qualitative_search_merge_saved', {'header.mat'}};
before = sort(cellfun(@(f) f, {dir().name}, 'UniformOutput', false));

outcomes = cell(numel(calls), 1);
counts = struct('calls', numel(calls), 'identified', 0, 'succeeded', 0, 'internal', 0, 'files', 0);
for i = 1:numel(calls)
  [name, args] = calls{i}{:};
  try
    evalc('feval(name, args{:});');
    outcomes{i} = sprintf('%s(%s): succeeded', name, describe(args));
    counts.succeeded = counts.succeeded + 1;
  catch err
    if strncmp(err.identifier, [name, ':'], numel(name) + 1) || ...
       (strncmp(name, 'qualitative_search_', 19) && strncmp(err.identifier, 'qualitative_search_', 19)) || ...
       (strcmp(name, 'qualitative_model_rows') && strncmp(err.identifier, 'brastow:', 8))
      counts.identified = counts.identified + 1;
      outcomes{i} = sprintf('%s: %s', name, err.identifier);
    else
      counts.internal = counts.internal + 1;
      outcomes{i} = sprintf('%s(%s): INTERNAL %s: %s', name, describe(args), err.identifier, strtok(err.message, char(10)));
      printf('call %d: %s\n', i, outcomes{i});
    end
  end
  % A call that succeeded was a good one, and may have written its file.
  after = sort({dir().name});
  extra = setdiff(after, [before, {'plan.part1.mat', 'plan.part2.mat', 'plan.mat', 'REPORT.DAT'}]);
  if ~isempty(extra) && isempty(strfind(outcomes{i}, 'succeeded'))
    counts.files = counts.files + 1;
    printf('call %d: %s wrote %s\n', i, name, strjoin(extra, ' '));
  end
  cellfun(@delete, extra);
end
if nargin > 0 && ~isempty(out_file)
  fid = fopen(out_file, 'w');
  fprintf(fid, '%s\n', outcomes{:});
  fclose(fid);
end
printf('%d calls: %d ended with the function''s identifier, %d succeeded, %d with another error, %d wrote a file\n', ...
       counts.calls, counts.identified, counts.succeeded, counts.internal, counts.files);
end

function text = describe(args)
% The arguments of a call, shortly: scalars and short texts as they are,
% anything else as its size and class.
parts = cell(1, numel(args));
for i = 1:numel(args)
  a = args{i};
  if ischar(a) && size(a, 1) <= 1 && numel(a) <= 20
    parts{i} = [, a, ];
  elseif isnumeric(a) && isscalar(a) && isreal(a)
    parts{i} = num2str(a);
  else
    parts{i} = sprintf('%s %s', strjoin(arrayfun(@num2str, size(a), 'UniformOutput', false), 'x'), class(a));
  end
end
text = strjoin(parts, ', ');
end

function finish(start, folder)
cd(start);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end
