function R = qualitative_significance(class, membership, maskcand, maxcomp, n, varargin)
%QUALITATIVE_SIGNIFICANCE  Is the best mask more than chance? P-values of a mask search from surrogate searches.
%
%   R = qualitative_significance(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N)
%   R = qualitative_significance(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N, NAME, VALUE, ...)
%   qualitative_significance(...)
%
%   Runs the search of mexquendel(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP) on
%   the data, and the same search on N surrogates of the data: copies in
%   which the rows of the output columns (the columns in which MASKCAND has
%   an output) are reordered at random, so that whatever linked the outputs
%   to the inputs is gone. For every complexity level it compares the best
%   quality found in the data with the best quality of each surrogate
%   search, and gives the p-value
%
%       p = (1 + surrogates whose best is at or above the data's) / (N + 1),
%
%   the chance of a best this high when the output does not depend on the
%   inputs. The smallest p-value N surrogates can give is 1 / (N + 1): take
%   N = 99 for p down to 0.01, N = 999 for 0.001.
%
%   Searching many masks does not fool the test: what is compared is the
%   best of ALL the masks of a level, in the data and in every surrogate,
%   so each surrogate search has as many chances as the search of the data
%   had. A p-value therefore already accounts for the number of masks
%   searched; it needs no correction for them.
%
%   The inputs and globals are those of mexquendel (qualms, repo,
%   meth_search = 1, miss_data, search_threads), checked in its order and
%   with its messages, under the identifiers qualitative_significance:*.
%   REPORT.DAT, when repo asks for it, gets the log of the search of the
%   data, exactly as mexquendel writes it, and nothing of the surrogates.
%   Every surrogate search gives the bits of a mexquendel call on the
%   surrogate's data; the surrogates are shared out over the threads of
%   search_threads (shuffle surrogates in batches, each candidate measured
%   on all of a batch at once; shift surrogates one at a time).
%
%   Options (name, value)
%     "surrogate"  which null hypothesis is tested:
%                  "shuffle" (default): the output's rows are permuted.
%                     Null hypothesis: the output is independent of every
%                     column the mask reads, its own past included, and its
%                     values are exchangeable in time. A small p-value says
%                     the output depends on something the mask reads (for
%                     an output with its own dynamics, its own past is
%                     enough: use "shift" to ask about the other columns).
%                  "shift": the output columns are shifted circularly
%                     against the other columns by a random offset of more
%                     rows than the mask's depth M (and at most R - M - 1).
%                     Null hypothesis: the output, with all its own
%                     dynamics, is independent of the other columns. It is
%                     the other columns that are moved, so that a mask of
%                     the output's own past measures the same in every
%                     surrogate as in the data (its level's p-value stays
%                     high where that mask is the best). Needs R >= 2M + 2
%                     recordings and a candidate input in a column without
%                     an output; the wrap-around joins the end of the
%                     series to its start once.
%                  For the question whether a fitted model's dependence is
%                  more than linear, see QUALITATIVE_FIT_SIGNIFICANCE.
%     "seed"       a whole number from 0 to 2147483647: the same seed gives
%                  the same surrogates, and so the same p-values, for every
%                  number of threads, engine and computer. Default: taken
%                  from the clock, and returned in R.seed.
%     "engine"     "" (default): every search in this process, the
%                  surrogates on the threads of search_threads. "serial",
%                  "parcellfun" (local processes of Octave's parallel
%                  package, pkg load parallel) or "parfor" (MATLAB's
%                  current pool; in Octave this process): the surrogates in
%                  parts (qualitative_significance_part, which any other
%                  engine can run too), the data's search here; the same
%                  R, bit for bit.
%     "parts"      with an engine, the number of parts. Default: twice the
%                  processes (serial: 1).
%     "processes"  "parcellfun": the processes. Default nproc. They are
%                  started before the data's search, which this process
%                  makes while they start, and the package keeps them for
%                  the next call; each searches with the caller's
%                  search_threads when it is set and not 0, else with
%                  nproc / "processes" threads (at least 1).
%     "mask"       the mask whose p-value R.mask_p gives, of the size of
%                  MASKCAND, with inputs (negative) where MASKCAND has
%                  candidate inputs and all of MASKCAND's outputs
%                  (positive), as mexquendel returns masks. Default: the
%                  best mask of the highest level whose quality is above 0.
%
%   R is a struct with the fields
%     surrogate, n, seed   the surrogates tested
%     quality     L x 1    the data's best quality of each level (mexquendel's QUALITY)
%     surrogates  L x N    the best quality of each level of every surrogate
%     p           L x 1    the p-value of each level
%     mask, level          the named mask and its level (its number of inputs)
%     mask_quality, mask_p its quality in the data and its p-value: among
%                          the bests of its level; 1 when no mask was found
%     best_mask, entropy, reduction, masks   mexquendel's other outputs
%   Without an output argument it prints a table of the levels and draws
%   the surrogates' bests of the named mask's level as a histogram with the
%   data's quality marked.
%
%   Errors (identifiers qualitative_significance:*): usage, badOption,
%   unknownSurrogate, badSurrogateCount (N not a whole number of at least
%   1), badSeed, notACandidate (a named mask that is not one of the
%   candidates), shiftTooLong (a shift that the data cannot hold),
%   noOtherColumn (a shift with no other column to move), partFailed, and
%   mexquendel's (undeclaredGlobal, noOutputs, ...). Every check is made
%   before anything is searched or written.
%
%   Example: y follows u one step back; is the mask found more than chance?
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     u = floor(5 * rand(300, 1));
%     y = [0; u(1:end - 1) > 2] + 1;
%     r = qualitative_significance([y u], ones(300, 2), [-1 -1; -1 -1; 1 0], 0, 99, ...
%                                  'seed', 1, 'mask', [0 0; 0 -1; 1 0]);
%     r.mask_p                      % 0.01, the smallest p-value of 99 surrogates
%
%   See also MEXQUENDEL, QUALITATIVE_FIT, QUALITATIVE_FIT_SIGNIFICANCE.

if nargin < 5 || mod(numel(varargin), 2) ~= 0
  error('qualitative_significance:usage', ...
        'qualitative_significance: call as qualitative_significance(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, N [, NAME, VALUE ...])');
end
options = read_options(varargin);
kinds = {'shuffle', 'shift'};
kind = find(strcmp(options.surrogate, kinds));
if ~isnumeric(n) || ~isscalar(n)
  n = NaN;  % the MEX file says what N must be
end
n = double(n);
if isempty(options.engine)
  [surrogates, named_quality, best_mask, entropy, reduction, quality, masks] = mex_call('qualitative_significance_search', ...
    class, membership, maskcand, maxcomp, n, kind, options.seed, options.mask, []);
else
  % Every check first; then the data's search here, as mexquendel runs it
  % with its report, and the surrogates in parts on the engine.
  [~, named_quality] = mex_call('qualitative_significance_search', class, membership, maskcand, maxcomp, n, kind, options.seed, ...
                                         options.mask, [1 0]);
  plan = engine_plan(n, options);
  [best_mask, entropy, reduction, quality, masks] = mexquendel(class, membership, maskcand, maxcomp);
  surrogates = surrogates_in_parts(class, membership, maskcand, maxcomp, plan, options.engine);
end

R = struct('surrogate', options.surrogate, 'n', n, 'seed', options.seed);
R.quality = quality;
R.surrogates = surrogates;
R.p = (1 + sum(surrogates >= repmat(quality, 1, n), 2)) / (n + 1);
columns = size(maskcand, 2);
if isempty(options.mask)
  level = find(quality > 0, 1, 'last');
  if isempty(level)
    R.mask = zeros(size(maskcand));
    R.level = 0;
    R.mask_quality = 0;
  else
    R.mask = masks(:, (level - 1) * columns + (1:columns));
    R.level = level;
    R.mask_quality = quality(level);
  end
else
  R.mask = options.mask;
  R.level = sum(options.mask(:) <= -1);
  R.mask_quality = named_quality;
end
R.mask_p = 1;
if R.level > 0 && R.mask_quality > 0
  R.mask_p = (1 + sum(surrogates(R.level, :) >= R.mask_quality)) / (n + 1);
end
R.best_mask = best_mask;
R.entropy = entropy;
R.reduction = reduction;
R.masks = masks;
if nargout == 0
  significance_report(R);
  clear R
end
end

function plan = engine_plan(n, options)
% The parts of the surrogates, and the engine's processes started, before
% the data's search: new local processes take longer to start than that
% search, which this process makes meanwhile.
processes = options.processes;
parts = options.parts;
if strcmp(options.engine, 'parcellfun')
  if ~(exist('parcellfun', 'file') || exist('parcellfun', 'builtin'))
    error('qualitative_significance:badOption', ...
          'qualitative_significance: parcellfun is not available: in Octave, pkg load parallel (Debian: octave-parallel)');
  end
  if isempty(processes)
    processes = nproc();  % parcellfun is Octave's
  end
  if isempty(parts)
    parts = 2 * processes;
  end
  % The processes parcellfun uses, and their threads: the caller's
  % search_threads when it is set and not 0, else a share of the CPUs each,
  % so that the processes do not take every CPU each.
  processes = min([processes, parts, n]);
  threads = worker_threads([], max(1, floor(nproc() / processes)));
  start_processes(processes);
else
  threads = [];  % the parts run in this process, with its own setting
  if isempty(parts)
    parts = 1;
  end
end
parts = min(parts, n);
% The larger parts first: they are dealt out first, so that the processes
% end together.
counts = repmat(floor(n / parts), 1, parts);
counts(1:mod(n, parts)) = counts(1:mod(n, parts)) + 1;
first = cumsum([1, counts(1:end - 1)]);
plan = struct('processes', processes, 'parts', {cell(1, parts)});
for k = 1:parts
  plan.parts{k} = struct('n', n, 'surrogate', options.surrogate, 'seed', options.seed, 'first', first(k), ...
                         'count', counts(k), 'qualms', global_value('qualms'), 'miss_data', global_value('miss_data'), ...
                         'threads', threads);
end
end

function start_processes(processes)
% Starts the parallel package's local processes that parcellfun would
% start, without waiting for them (those it keeps from earlier calls stay).
% This is the package's own first step of parcellfun; where the package
% has no such function, parcellfun starts them itself.
try
  feval('__parcellfun_set_nproc_used__', processes);
catch %#ok<CTCH> a package without it: parcellfun starts its processes as it always does
end
end

function surrogates = surrogates_in_parts(class, membership, maskcand, maxcomp, plan, engine)
% The surrogates' columns from the parts of PLAN on the engine, in order.
parts = numel(plan.parts);
worker = @(part) qualitative_significance_part(class, membership, maskcand, maxcomp, part);
on_error = @(err, varargin) struct('partFailure', err.message);
if strcmp(engine, 'parcellfun')
  results = parcellfun(plan.processes, worker, plan.parts, 'UniformOutput', false, 'ErrorHandler', on_error, ...
                       'VerboseLevel', 0);
elseif strcmp(engine, 'parfor')
  % MATLAB's current pool; Octave runs the loop in this process.
  results = cell(1, parts);
  part_list = plan.parts;
  parfor k = 1:parts
    try
      results{k} = qualitative_significance_part(class, membership, maskcand, maxcomp, part_list{k});
    catch err
      results{k} = struct('partFailure', err.message);
    end
  end
else
  results = cell(1, parts);
  for k = 1:parts
    results{k} = worker(plan.parts{k});
  end
end
failed = find(cellfun(@isstruct, results));
if ~isempty(failed)
  error('qualitative_significance:partFailed', ...
        'qualitative_significance: %d of %d parts failed on %s (part %d: %s); nothing was merged', ...
        numel(failed), parts, engine, failed(1), results{failed(1)}.partFailure);
end
surrogates = [results{:}];
end

function options = read_options(args)
options = struct('surrogate', 'shuffle', 'seed', [], 'mask', [], 'engine', '', 'parts', [], 'processes', []);
for i = 1:2:numel(args)
  name = from_string(args{i});
  value = from_string(args{i + 1});
  if ~ischar(name)
    error('qualitative_significance:badOption', 'qualitative_significance: option names must be text');
  end
  name = lower(name);
  switch name
    case 'surrogate'
      if ~ischar(value) || ~any(strcmp(value, {'shuffle', 'shift'}))
        if ischar(value)
          shown = value;
        else
          shown = class(value);
        end
        error('qualitative_significance:unknownSurrogate', ...
              'qualitative_significance: unknown surrogate "%s": use "shuffle" or "shift"', shown);
      end
    case 'seed'
      if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || value ~= fix(value) || ...
         value < 0 || value > 2147483647
        error('qualitative_significance:badSeed', ...
              'qualitative_significance: the seed must be a whole number from 0 to 2147483647');
      end
      value = double(value);
    case 'mask'
      if ~isnumeric(value) || ~isreal(value)
        error('qualitative_significance:notACandidate', ...
              'qualitative_significance: the mask must be a real matrix of the size of MASKCAND');
      end
      value = double(value);
    case 'engine'
      if ~ischar(value) || ~any(strcmp(value, {'', 'serial', 'parcellfun', 'parfor'}))
        error('qualitative_significance:badOption', ...
              'qualitative_significance: the engine must be "", "serial", "parcellfun" or "parfor"');
      end
    case {'parts', 'processes'}
      if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || value ~= fix(value) || value < 1 || ...
         value > 1048576
        error('qualitative_significance:badOption', ...
              'qualitative_significance: "%s" must be a whole number of at least 1', name);
      end
      value = double(value);
    otherwise
      error('qualitative_significance:badOption', 'qualitative_significance: unknown option "%s"', name);
  end
  options.(name) = value;
end
if isempty(options.seed)
  options.seed = mod(floor(now * 8.64e7), 2147483647);
end
end

%!function saved = __saved_globals__(saved)
%!  % The caller's globals, kept across the tests that clear them:
%!  % __saved_globals__() returns the name and value of each,
%!  % __saved_globals__(SAVED) clears every global and declares those again.
%!  if (nargin == 0)
%!    saved = struct("names", {who("global")}, "values", {{}});
%!    for i = 1:numel(saved.names)
%!      eval(sprintf("global %s; saved.values{i} = %s;", saved.names{i}, saved.names{i}));
%!    endfor
%!  else
%!    clear -global
%!    for i = 1:numel(saved.names)
%!      eval(sprintf("global %s; %s = saved.values{i};", saved.names{i}, saved.names{i}));
%!    endfor
%!  endif
%!endfunction

%!shared SAVED, C, M, CAND, TRUE
%! SAVED = __saved_globals__();
%! % y(t) follows u(t-1); u is drawn by the minimal standard generator.
%! state = 1;
%! u = zeros(150, 1);
%! for t = 1:150
%!   state = mod(16807 * state, 2147483647);
%!   u(t) = floor(5 * state / 2147483647);
%! end
%! C = [[1; (u(1:end - 1) > 2) + 1], u];
%! M = ones(size(C));
%! CAND = [-1 -1; -1 -1; 1 0];
%! TRUE = [0 0; 0 -1; 1 0];
%! clear -global
%! global qualms repo meth_search miss_data search_threads
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1; search_threads = [];

%!test
%! % The true mask is level 1's best, and no surrogate comes near it: its
%! % p-value is at the minimum, 1 / (N + 1).
%! r = qualitative_significance(C, M, CAND, 0, 19, "seed", 5, "mask", TRUE);
%! assert(r.masks(:, 1:2), TRUE);
%! assert({r.level, r.mask_quality, r.mask_p, r.p(1)}, {1, r.quality(1), 0.05, 0.05});
%! assert(size(r.surrogates), [4, 19]);
%! [~, ~, ~, quality, ~] = mexquendel(C, M, CAND, 0);
%! assert(r.quality, quality);
%! assert(r.p, (1 + sum(r.surrogates >= r.quality, 2)) / 20);
%! % By default the best mask of the highest level with a quality above 0.
%! d = qualitative_significance(C, M, CAND, 0, 19, "seed", 5);
%! assert(d.surrogates, r.surrogates);
%! level = find(d.quality > 0, 1, "last");
%! assert({d.level, d.mask, d.mask_quality}, {level, d.masks(:, 2 * level - 1:2 * level), d.quality(level)});
%! assert(d.mask_p, d.p(level));

%!test
%! % The same seed gives the same surrogates for any number of threads;
%! % another seed others.
%! global search_threads
%! search_threads = 1;
%! one = qualitative_significance(C, M, CAND, 0, 7, "surrogate", "shift", "seed", 3);
%! search_threads = 4;
%! four = qualitative_significance(C, M, CAND, 0, 7, "surrogate", "shift", "seed", 3);
%! other = qualitative_significance(C, M, CAND, 0, 7, "surrogate", "shift", "seed", 4);
%! search_threads = [];
%! assert(four.surrogates, one.surrogates);
%! assert(! isequal(other.surrogates, one.surrogates));
%! assert({one.surrogate, one.seed, one.n}, {"shift", 3, 7});

%!test
%! % A named mask's quality is the data's, and its p-value is among the
%! % bests of its level; a string names the surrogate as well.
%! named = [-1 0; 0 0; 1 0];
%! r = qualitative_significance(C, M, CAND, 0, 9, "seed", 1, "mask", named);
%! [~, ~, ~, q, ~] = mexquendel(C, M, named, 0);
%! assert({r.level, r.mask, r.mask_quality}, {1, named, q});
%! assert(r.mask_p, (1 + sum(r.surrogates(1, :) >= q)) / 10);
%! if (exist("string"))
%!   s = qualitative_significance(C, M, CAND, 0, 9, string("seed"), 1, "surrogate", string("shuffle"));
%!   assert(s.surrogates, r.surrogates);
%! endif

%!test
%! % Nothing written when a check fails; the report of the data's search alone.
%! global repo
%! repo = 1;
%! folder = tempname();
%! mkdir(folder);
%! here = pwd;
%! cd(folder);
%! unwind_protect
%!   fail("qualitative_significance(C, M, CAND, 0, 0)", "N must be a whole number");
%!   assert(! exist("REPORT.DAT", "file"));
%!   r = qualitative_significance(C, M, CAND, 0, 3, "seed", 1);
%!   with = fileread("REPORT.DAT");
%!   delete("REPORT.DAT");
%!   [~, ~, ~, ~, ~] = mexquendel(C, M, CAND, 0);
%!   assert(with, fileread("REPORT.DAT"));
%!   delete("REPORT.DAT");
%! unwind_protect_cleanup
%!   cd(here);
%!   rmdir(folder);
%!   repo = 0;
%! end_unwind_protect

%!test
%! % Without an output: a table, and a histogram in a figure.
%! text = evalc("qualitative_significance(C, M, CAND, 0, 19, 'seed', 5)");
%! assert(! isempty(strfind(text, "p-value")));
%! assert(! isempty(strfind(text, "19 shuffle surrogates, seed 5")));
%! close(gcf());

%!test
%! % The surrogates in parts, on one process and on local processes: the
%! % same result, bit for bit.
%! r = qualitative_significance(C, M, CAND, 0, 11, "seed", 2, "mask", TRUE);
%! s = qualitative_significance(C, M, CAND, 0, 11, "seed", 2, "mask", TRUE, "engine", "serial", "parts", 4);
%! assert(s, r);
%! f = qualitative_significance(C, M, CAND, 0, 11, "seed", 2, "mask", TRUE, "engine", "parfor", "parts", 11);
%! assert(f, r);
%! if (! isempty(ver("parallel")))
%!   pkg load parallel
%!   % Processes started for the call, kept from the call before, one more
%!   % than were kept, and more processes than parts.
%!   for used = {{2, 3}, {2, 5}, {3, 11}, {4, 2}}
%!     [processes, parts] = used{1}{:};
%!     p = qualitative_significance(C, M, CAND, 0, 11, "seed", 2, "mask", TRUE, "engine", "parcellfun", ...
%!                                  "processes", processes, "parts", parts);
%!     assert(p, r);
%!   endfor
%! endif

%!test
%! % Without the parallel package, parcellfun fails before the data's search
%! % writes its report.
%! global repo
%! loaded = exist("parcellfun") != 0;
%! if (loaded)
%!   pkg unload parallel
%! endif
%! repo = 1;
%! folder = tempname();
%! mkdir(folder);
%! here = cd(folder);
%! unwind_protect
%!   fail("qualitative_significance(C, M, CAND, 0, 5, 'engine', 'parcellfun')", "parcellfun is not available");
%!   assert(! exist("REPORT.DAT", "file"));
%! unwind_protect_cleanup
%!   cd(here);
%!   rmdir(folder);
%!   repo = 0;
%!   if (loaded)
%!     pkg load parallel
%!   endif
%! end_unwind_protect

%!error <call as> qualitative_significance(1, 1, 1, 1)
%!error <the engine must be> qualitative_significance(C, M, CAND, 0, 9, "engine", "cluster")
%!error <unknown option "surogate"> qualitative_significance(C, M, CAND, 0, 9, "surogate", "shift")
%!error <unknown surrogate "fourier"> qualitative_significance(C, M, CAND, 0, 9, "surrogate", "fourier")
%!error <N must be a whole number of at least 1> qualitative_significance(C, M, CAND, 0, 0.5)
%!error <N must be a whole number of at least 1> qualitative_significance(C, M, CAND, 0, [])
%!error <the seed must be a whole number> qualitative_significance(C, M, CAND, 0, 9, "seed", -1)
%!error <not a mask of the candidates> qualitative_significance(C, M, CAND, 0, 9, "mask", [0 0; 0 -1; 0 1])
%!error <not a mask of the candidates> qualitative_significance(C, M, CAND, 0, 9, "mask", [0 0; 0 -1; 0 0])
%!error <not a mask of the candidates> qualitative_significance(C, M, CAND, 0, 9, "mask", TRUE(2:3, :))
%!error <needs at least 8 recordings> qualitative_significance(C(1:7, :), M(1:7, :), CAND, 0, 9, "surrogate", "shift")
%!test
%! clear -global
%! try
%!   R = qualitative_significance(C, M, CAND, 0, 9);
%! catch err
%! end_try_catch
%! assert({err.identifier, regexprep(err.message, "^qualitative_significance: ", "")}, {"qualitative_significance:undeclaredGlobal", "Falta declarar la variable global qualms"});
%!error id=qualitative_significance:unknownSurrogate
%! clear -global
%! R = qualitative_significance(C, M, CAND, 0, 0, "surrogate", "fourier");

%!test
%! __saved_globals__(SAVED);

%!demo
%! % The dead-zone system: y(t) from y(t-1) and u(t-1). Is the dependence on
%! % u more than y's own dynamics? Shift surrogates keep those dynamics.
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! t = (1:400)';
%! u = mod(t * 7919, 13) / 2 - 3;
%! y = zeros(400, 1);
%! for k = 2:400
%!   y(k) = 0.5 * y(k - 1) + sign(u(k - 1)) * min(max(abs(u(k - 1)) - 1, 0), 1);
%! end
%! [from_y, to_y] = qualitative_landmarks(y, 3);
%! [from_u, to_u] = qualitative_landmarks(u, 3);
%! [cy, my] = qualitative_recode(y, from_y, to_y, 0, -1);
%! [cu, mu] = qualitative_recode(u, from_u, to_u, 0, -1);
%! qualitative_significance([cy cu], [my mu], [-1 -1; -1 -1; 1 0], 0, 99, "surrogate", "shift", "seed", 1)
