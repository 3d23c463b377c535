function check_fitted_model(model, caller, extra)
% Checks MODEL as a whole before CALLER uses it: every field that the
% forecasts read (and the fields EXTRA, a cell of names), of its kind, and
% of sizes consistent with each other and with the model's columns; the
% models of other columns ("system") alike. Anything else ends the call
% with CALLER:badModel, naming the field.
if nargin < 3
  extra = {};
end
fields = [{'names', 'output', 'mask', 'from', 'to', 'layout', 'index', 'differences', 'shape', 'neighbors', 'system'}, extra];
if ~isstruct(model) || ~isscalar(model) || ~all(isfield(model, fields))
  fail(caller, '', 'it is not a model of qualitative_fit');
end
names = model.names;
if ~iscellstr(names) || isempty(names) || ~isvector(names)
  fail(caller, 'names', 'is not a cell of the names of its columns');
end
n = numel(names);
% Each output once: no two equal among them sorted (unique costs more).
if ~is_columns(model.output, n) || any(diff(sort(model.output(:))) == 0)
  fail(caller, 'output', sprintf('is not a list of columns from 1 to %d', n));
end
if ~is_numbers(model.mask) || size(model.mask, 2) ~= n
  fail(caller, 'mask', sprintf('is not a matrix of %d columns', n));
end
if ~is_flags(model.differences) || numel(model.differences) ~= n
  fail(caller, 'differences', sprintf('is not %d values 0 or 1', n));
end
if ~isa(model.shape, 'double') || ~is_flags(model.shape) || ~isscalar(model.shape)
  fail(caller, 'shape', 'is not 0 or 1');
end
if ~is_whole(model.neighbors, 1) || ~isscalar(model.neighbors)
  fail(caller, 'neighbors', 'is not a whole number from 1 up');
end
check_landmarks(model, n, caller);
layout = check_layout(model, n, caller);
check_index(model.index, numel(layout.in_row), numel(layout.out_col), caller);
if ~iscell(model.system)
  fail(caller, 'system', 'is not a cell of models');
end
for i = 1:numel(model.system)
  try
    check_fitted_model(model.system{i}, caller);
  catch err
    fail(caller, sprintf('system{%d}', i), ['is not a model of qualitative_fit (', err.message, ')']);
  end
  if numel(model.system{i}.names) ~= n
    fail(caller, sprintf('system{%d}', i), sprintf('is a model of other columns than the %d of the model', n));
  end
end
if any(strcmp(extra, 'X')) && (~is_numbers(model.X) || size(model.X, 2) ~= n || isempty(model.X))
  fail(caller, 'X', sprintf('is not a matrix of the %d columns of the training values', n));
end
if any(strcmp(extra, 'candidates')) && (~is_numbers(model.candidates) || size(model.candidates, 2) ~= n || ...
                                        isempty(model.candidates))
  fail(caller, 'candidates', sprintf('is not a mask of %d columns', n));
end
end

function check_landmarks(model, n, caller)
if ~iscell(model.from) || numel(model.from) ~= n
  fail(caller, 'from', sprintf('is not a cell of the %d columns'' classes', n));
end
if ~iscell(model.to) || numel(model.to) ~= n
  fail(caller, 'to', sprintf('is not a cell of the %d columns'' landmarks', n));
end
for c = 1:n
  from = model.from{c};
  to = model.to{c};
  if ~is_numbers(from) || ~isvector(from) || isempty(from) || ~all(isfinite(from(:)))
    fail(caller, 'from', sprintf('of column %d is not a row of classes', c));
  end
  if ~is_numbers(to) || ~has_size(to, 2, numel(from)) || any(isnan(to(:)))
    fail(caller, 'to', sprintf('of column %d is not 2 x %d landmarks', c, numel(from)));
  end
end
end

function layout = check_layout(model, n, caller)
layout = model.layout;
if ~isstruct(layout) || ~isscalar(layout) || ~all(isfield(layout, {'in_row', 'in_col', 'out_col', 'depth'}))
  fail(caller, 'layout', 'is not the layout of a mask');
end
if ~is_whole(layout.depth, 1) || ~isscalar(layout.depth)
  fail(caller, 'layout', 'has no depth from 1 up');
end
if ~is_whole(layout.in_row, 1) || any(layout.in_row(:) > layout.depth) || ~is_columns(layout.in_col, n) || ...
   numel(layout.in_row) ~= numel(layout.in_col) || isempty(layout.in_row)
  fail(caller, 'layout', sprintf('does not place the inputs in %d rows and %d columns', layout.depth, n));
end
if ~is_columns(layout.out_col, n) || numel(layout.out_col) ~= numel(model.output) || ...
   ~all(any(bsxfun(@eq, layout.out_col(:), model.output(:)'), 2))
  fail(caller, 'layout', 'does not place the outputs');
end
end

function check_index(index, inputs, outputs, caller)
fields = {'class', 'membership', 'side', 'inputs', 'rows', 'out_value', 'keys', 'by_group', 'first', 'count', ...
          'group_class', 'group_membership', 'group_side'};
if ~isstruct(index) || ~isscalar(index) || ~all(isfield(index, fields))
  fail(caller, 'index', 'is not an index of training rows');
end
% The numeric test of is_numbers, written out: a call for each field costs
% more than the test.
for i = 1:numel(fields)
  v = index.(fields{i});
  if ~((isnumeric(v) || islogical(v)) && isreal(v) && ~issparse(v) && ismatrix(v))
    fail(caller, 'index', 'is not an index of training rows');
  end
end
rows = size(index.class, 1);
columns = inputs + outputs;
sizes = {'class', columns; 'membership', columns; 'side', columns; 'group_class', columns; ...
         'group_membership', columns; 'group_side', columns; 'rows', 1; 'by_group', 1};
for i = 1:size(sizes, 1)
  v = index.(sizes{i, 1});
  if ndims(v) ~= 2 || size(v, 1) ~= rows || size(v, 2) ~= sizes{i, 2}
    fail(caller, 'index', sprintf('has %s of another size than %d x %d', sizes{i, 1}, rows, sizes{i, 2}));
  end
end
if ~isequal(index.inputs, inputs) || ~is_whole(index.rows, 1) || ~is_permutation(index.by_group, rows)
  fail(caller, 'index', 'does not list its training rows');
end
groups = size(index.keys, 1);
if rows == 0 || size(index.keys, 2) ~= inputs || ~has_size(index.first, groups, 1) || ...
   ~has_size(index.count, groups, 1) || ~is_whole(index.first, 1) || ~is_whole(index.count, 1) || ...
   any(index.first + index.count - 1 > rows)
  fail(caller, 'index', 'has groups that are not runs of its rows');
end
end

function ok = has_size(v, rows, columns)
% Whether V is ROWS x COLUMNS (isequal(size(V), [ROWS, COLUMNS]) without
% the call of an m-file).
ok = ndims(v) == 2 && size(v, 1) == rows && size(v, 2) == columns;
end

function ok = is_permutation(v, count)
% Whether V holds each of 1 to COUNT once: a pass over it, not a sort.
v = double(v(:));
ok = numel(v) == count && all(v == fix(v) & v >= 1 & v <= count);
if ok
  seen = false(count, 1);
  seen(v) = true;
  ok = all(seen);
end
end

function ok = is_numbers(v)
ok = (isnumeric(v) || islogical(v)) && isreal(v) && ~issparse(v) && ismatrix(v);
end

% The tests below write out is_numbers rather than call it: these checks
% run at every forecast, and a call costs more than its test.
function ok = is_whole(v, low)
ok = (isnumeric(v) || islogical(v)) && isreal(v) && ~issparse(v) && ismatrix(v) && all(v(:) == fix(v(:))) && ...
     all(v(:) >= low) && all(isfinite(v(:)));
end

function ok = is_columns(v, n)
ok = (isnumeric(v) || islogical(v)) && isreal(v) && ~issparse(v) && ismatrix(v) && ~isempty(v) && ...
     all(v(:) == fix(v(:))) && all(v(:) >= 1) && all(isfinite(v(:))) && all(v(:) <= n);
end

function ok = is_flags(v)
ok = (isnumeric(v) || islogical(v)) && isreal(v) && ~issparse(v) && ismatrix(v) && all(v(:) == 0 | v(:) == 1);
end

function fail(caller, field, what)
if isempty(field)
  error([caller, ':badModel'], '%s: MODEL must be a model of qualitative_fit: %s', caller, what);
end
error([caller, ':badModel'], '%s: MODEL must be a model of qualitative_fit: its field %s %s', caller, field, what);
end
