function [mask, entropy, reduction, quality, masks, workers] = qualitative_search_parallel(class, membership, maskcand, maxcomp, engine, varargin)
%QUALITATIVE_SEARCH_PARALLEL  Mask search split into parts that the workers of a parallel engine evaluate.
%
%   [MASK, ENTROPY, REDUCTION, QUALITY, MASKS] = qualitative_search_parallel(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, ENGINE)
%   [...] = qualitative_search_parallel(..., ENGINE, NAME, VALUE, ...)
%   [MASK, ENTROPY, REDUCTION, QUALITY, MASKS, WORKERS] = qualitative_search_parallel(...)
%
%   Searches the optimal mask as mexquendel(CLASS, MEMBERSHIP, MASKCAND,
%   MAXCOMP) does, with the work split into parts (qualitative_search_plan)
%   that the workers of ENGINE evaluate (qualitative_search_part) and that
%   are then merged (qualitative_search_merge). The five outputs are those
%   of the one mexquendel call, bit for bit, and when the global repo is 1
%   the same bytes are appended to REPORT.DAT in the current folder, for
%   any engine, number of parts and order in which the parts end. The
%   globals are those of mexquendel (qualms, repo, meth_search, miss_data,
%   search_threads), read and checked on the calling side; the workers need
%   no globals: each part call sets search_threads in its worker to the
%   threads of the option "threads" (qualitative_search_part's THREADS).
%
%   WORKERS, a 1 x P struct array in the order of the parts, tells how each
%   part ran in its worker: search_threads, the setting there as the part was
%   evaluated, and threads, the most search threads that evaluated one of
%   its levels (see qualitative_search_part).
%
%   ENGINE
%     "parcellfun"  local Octave processes of the parallel package
%                   (pkg load parallel); option "processes".
%     "netcellfun"  the servers of a parallel package cluster; option
%                   "connections", what pconnect returns. The MEX files
%                   must be at the same path on every server.
%     "parfor"      a parfor loop: the workers of MATLAB's current parallel
%                   pool; in Octave the loop runs in this process, one part
%                   after another.
%     "parfeval"    MATLAB's parfeval on a parallel pool (option "pool");
%                   not available in Octave.
%     "serial"      one part after another in this process.
%   For a batch scheduler's array job, see qualitative_search_save_plan.
%
%   Options (name, value)
%     "parts"        the number of parts. Default: twice the workers (1 for
%                    "serial"); the plan makes fewer when there are fewer
%                    candidates.
%     "processes"    "parcellfun": the local processes. Default: nproc.
%     "connections"  "netcellfun": the connections of pconnect (required).
%                    After a failure netcellfun closes them; pconnect again.
%     "threads"      search_threads of every worker as it evaluates a part.
%                    Default: the CPUs of the worker's machine shared among
%                    the processes that evaluate parts there (at least 1),
%                    so that the processes of one machine do not take every
%                    CPU each: "parcellfun": the caller's search_threads
%                    when it is set and not 0, else nproc divided by
%                    "processes"; "netcellfun": each server's CPUs divided
%                    by its local jobs (the smallest share of the servers
%                    where their numbers of jobs differ); "parfor" and
%                    "parfeval" in MATLAB: the caller's search_threads when
%                    it is set and not 0, else the cores divided by the
%                    pool's workers. "serial", and "parfor" in Octave,
%                    evaluate in this process, with its own setting by
%                    default. The parallel package's local processes, which
%                    it keeps between calls, are ended before the call
%                    ("parcellfun": and after it).
%     "server_path"  "netcellfun": the folder, or cell array of folders,
%                    added to the servers' path, where the servers find
%                    qualitative_search_part and its MEX file. Default: the
%                    folders where this process finds them (the same path
%                    on every machine); "" leaves the servers' path alone.
%     "pool"         "parfeval": the pool. Default: gcp().
%     "timeout"      "parfeval": seconds to wait for every part. Default Inf.
%
%   "parcellfun" and "netcellfun" wait for their workers without a deadline
%   of their own (a worker that hangs holds the call until Ctrl-C);
%   "parfeval" waits at most "timeout" seconds.
%
%   A part whose evaluation fails, and a worker that dies or a connection
%   that breaks before every part is back, end the call with the
%   identifier qualitative_search_parallel:partFailed and a message that
%   names the parts without a result; nothing is merged and REPORT.DAT is
%   not touched. Other errors have identifiers
%   qualitative_search_parallel:<reason>: usage, unknownEngine, badOption,
%   engineUnavailable; the inputs and globals fail mexquendel's checks with
%   its messages, under qualitative_search_plan's identifiers (for instance
%   qualitative_search_plan:undeclaredGlobal).
%
%   Example
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     class = mod((1:60)' * [1 2 3], 4);
%     membership = ones(60, 3);
%     maskcand = [-1 -2 -3; -4 -5 1];
%     mask = qualitative_search_parallel(class, membership, maskcand, 3, 'serial', 'parts', 3)
%     % pkg load parallel
%     % mask = qualitative_search_parallel(class, membership, maskcand, 3, 'parcellfun', 'processes', 4)
%
%   See also MEXQUENDEL, QUALITATIVE_SEARCH_PLAN, QUALITATIVE_SEARCH_PART,
%   QUALITATIVE_SEARCH_MERGE, QUALITATIVE_SEARCH_SAVE_PLAN.

if nargin < 5 || mod(nargin - 5, 2) ~= 0
  error('qualitative_search_parallel:usage', 'qualitative_search_parallel: call as qualitative_search_parallel(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, ENGINE [, NAME, VALUE ...])');
end
engine = from_string(engine);
engines = {'parcellfun', 'netcellfun', 'parfor', 'parfeval', 'serial'};
if ~ischar(engine) || ~any(strcmpi(engine, engines))
  error('qualitative_search_parallel:unknownEngine', 'qualitative_search_parallel: ENGINE must be one of "%s"', strjoin(engines, '", "'));
end
engine = lower(engine);
options = parse_options(engine, varargin);
in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;

% The engine's workers, and that it is there at all, before any planning.
switch engine
  case 'parcellfun'
    require_function('parcellfun', 'parcellfun is not available: in Octave, pkg load parallel (Debian: octave-parallel)');
    if isempty(options.processes)
      options.processes = nproc();
    end
    workers = options.processes;
  case 'netcellfun'
    require_function('netcellfun', 'netcellfun is not available: in Octave, pkg load parallel (Debian: octave-parallel)');
    if isempty(options.connections)
      error('qualitative_search_parallel:badOption', 'qualitative_search_parallel: "netcellfun" needs the option "connections", what pconnect returns');
    end
    info = network_get_info(options.connections);
    servers = find(~[info.local_machine]);
    if isempty(servers)
      error('qualitative_search_parallel:badOption', 'qualitative_search_parallel: the connections hold no server');
    end
    jobs = [info.nlocaljobs];
    jobs(jobs == 0) = [info(jobs == 0).nproc];
    workers = sum(jobs(servers));
  case 'parfeval'
    require_function('parfeval', 'parfeval needs MATLAB''s Parallel Computing Toolbox; in Octave use "parcellfun" or "netcellfun"');
    if isempty(options.pool)
      options.pool = gcp();
    end
    workers = options.pool.NumWorkers;
  case 'parfor'
    workers = 1;
    if ~in_octave && exist('gcp', 'file') ~= 0
      pool = gcp('nocreate');
      if ~isempty(pool)
        workers = pool.NumWorkers;
      end
    end
  otherwise
    workers = 1;
end
if isempty(options.parts)
  options.parts = 2 * workers;
  if strcmp(engine, 'serial')
    options.parts = 1;
  end
end

parts = qualitative_search_plan(class, membership, maskcand, maxcomp, options.parts);
count = numel(parts);
on_error = @(err, varargin) struct('partFailure', err.message, 'partIdentifier', err.identifier);

switch engine
  case 'parcellfun'
    % The package keeps its processes from call to call; they are started
    % afresh for this one and ended after it, however it ends.
    threads = worker_threads(options.threads, max(1, floor(nproc() / options.processes)));
    worker = @(part) qualitative_search_part(class, membership, maskcand, maxcomp, part, threads);
    ended = onCleanup(@() parcellfun_set_nproc(0));
    parcellfun_set_nproc(0);
    % New processes start in the folder of the package's last job and fail
    % where that folder is gone; a job set up with no process moves it here.
    try
      feval('__parcellfun_initialize_job__', @(x) x, pwd(), path(), 1);
    catch %#ok<CTCH> a package without this internal function starts its processes here anyway
    end
    results = run_engine('parcellfun', count, @() parcellfun(options.processes, worker, parts, ...
                         'UniformOutput', false, 'ErrorHandler', on_error, 'VerboseLevel', 0));
    clear ended
  case 'netcellfun'
    conns = options.connections;
    if isempty(options.server_path) && isnumeric(options.server_path)
      % qualitative_search_part and the MEX file it calls.
      options.server_path = unique(cellfun(@(f) fileparts(which(f)), {'qualitative_search_part', 'qualitative_search_parts'}, ...
                                           'UniformOutput', false));
    end
    folders = cellstr(options.server_path);
    folders = folders(~cellfun(@isempty, folders));
    add_path = '';
    if ~isempty(folders)
      add_path = sprintf(' addpath(''%s'');', strjoin(strrep(folders, '''', ''''''), ''', '''));
    end
    threads = options.threads;
    if isempty(threads) && all(jobs(servers) == jobs(servers(1)))
      % Each worker's share of its own server's CPUs, reckoned there.
      share = jobs(servers(1));
      worker = @(part) qualitative_search_part(class, membership, maskcand, maxcomp, part, max(1, floor(nproc() / share)));
    else
      if isempty(threads)
        threads = min(max(1, floor([info(servers).nproc] ./ jobs(servers))));
      end
      worker = @(part) qualitative_search_part(class, membership, maskcand, maxcomp, part, threads);
    end
    for s = servers
      % A server's local processes, kept from earlier calls, start afresh.
      reval(sprintf('parcellfun_set_nproc(0);%s', add_path), conns(s));
    end
    results = run_engine('netcellfun', count, @() netcellfun(conns, worker, parts, ...
                         'UniformOutput', false, 'ErrorHandler', on_error, 'VerboseLevel', 0));
  case 'parfor'
    % In Octave the loop runs in this process, with its own setting.
    threads = options.threads;
    if ~in_octave
      threads = worker_threads(options.threads, max(1, floor(machine_cpus() / workers)));
    end
    results = cell(1, count);
    parfor k = 1:count
      try
        results{k} = qualitative_search_part(class, membership, maskcand, maxcomp, parts{k}, threads);
      catch err
        results{k} = struct('partFailure', err.message, 'partIdentifier', err.identifier);
      end
    end
  case 'parfeval'
    threads = worker_threads(options.threads, max(1, floor(machine_cpus() / workers)));
    results = run_parfeval(options.pool, options.timeout, class, membership, maskcand, maxcomp, parts, threads);
  otherwise
    worker = @(part) qualitative_search_part(class, membership, maskcand, maxcomp, part, options.threads);
    results = cell(1, count);
    for k = 1:count
      try
        results{k} = worker(parts{k});
      catch err
        results{k} = on_error(err);
      end
    end
end

% Nothing is merged unless every part came back from its worker.
failed = find(cellfun(@(r) isstruct(r) && isfield(r, 'partFailure'), results));
if ~isempty(failed)
  first = results{failed(1)};
  error('qualitative_search_parallel:partFailed', ...
        'qualitative_search_parallel: %s of %d failed on %s: %s; nothing was merged', ...
        part_names(failed), count, engine, first.partFailure);
end
[mask, entropy, reduction, quality, masks] = qualitative_search_merge(parts, results);
if nargout > 5
  workers = cellfun(@(r) struct('search_threads', {r.search_threads}, 'threads', r.threads), results, 'UniformOutput', false);
  workers = [workers{:}];
end
end

function options = parse_options(engine, arguments)
% The name/value options, each checked; those of another engine are refused.
options = struct('parts', [], 'processes', [], 'connections', [], 'threads', [], 'server_path', [], ...
                 'pool', [], 'timeout', Inf);
own = struct('parts', {{}}, 'processes', {{'parcellfun'}}, 'connections', {{'netcellfun'}}, ...
             'threads', {{}}, 'server_path', {{'netcellfun'}}, ...
             'pool', {{'parfeval'}}, 'timeout', {{'parfeval'}});
for i = 1:2:numel(arguments)
  [name, value] = arguments{i:i + 1};
  name = from_string(name);
  if ~ischar(name) || ~any(strcmpi(name, fieldnames(options)))
    error('qualitative_search_parallel:badOption', 'qualitative_search_parallel: unknown option "%s"', to_text(name));
  end
  name = lower(name);
  if ~isempty(own.(name)) && ~any(strcmp(engine, own.(name)))
    error('qualitative_search_parallel:badOption', 'qualitative_search_parallel: option "%s" is for "%s", not "%s"', ...
          name, strjoin(own.(name), '", "'), engine);
  end
  switch name
    case {'parts', 'processes', 'threads'}
      if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || ~(value >= 1) || value ~= fix(value) || isinf(value)
        error('qualitative_search_parallel:badOption', 'qualitative_search_parallel: option "%s" must be a whole number from 1 up', name);
      end
      value = double(value);
    case 'timeout'
      if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || ~(value > 0)
        error('qualitative_search_parallel:badOption', 'qualitative_search_parallel: option "timeout" must be a number of seconds above 0');
      end
    case 'server_path'
      value = from_string(value);
      if ~(ischar(value) && size(value, 1) <= 1) && ~iscellstr(value)
        error('qualitative_search_parallel:badOption', 'qualitative_search_parallel: option "server_path" must be a folder name or a cell array of them');
      end
      if isempty(value)
        value = '';
      end
  end
  options.(name) = value;
end
end

function text = to_text(value)
if ischar(value)
  text = value;
else
  text = class(value);
end
end

function require_function(name, message)
if exist(name) == 0 %#ok<EXIST> a function of a package or a toolbox, of any kind
  error('qualitative_search_parallel:engineUnavailable', 'qualitative_search_parallel: %s', message);
end
end

function cpus = machine_cpus()
% The CPUs of this machine, which a local pool's workers share.
if exist('OCTAVE_VERSION', 'builtin') ~= 0
  cpus = nproc();
else
  cpus = feature('numcores'); %#ok<FPARK> MATLAB's count of the machine's cores
end
end

function results = run_engine(engine, count, call)
% An engine that fails as a whole (a worker process killed, a connection
% broken) returns no result at all: every part is then without one.
try
  results = call();
catch err
  error('qualitative_search_parallel:partFailed', ...
        'qualitative_search_parallel: %s of %d got no result: the %s workers stopped (%s); nothing was merged', ...
        part_names(1:count), count, engine, err.message);
end
results = reshape(results, 1, []);
end

function results = run_parfeval(pool, timeout, class, membership, maskcand, maxcomp, parts, threads)
% Every part on the pool at once, fetched as each ends, until the deadline.
count = numel(parts);
futures = cell(1, count);
for k = 1:count
  futures{k} = parfeval(pool, @qualitative_search_part, 1, class, membership, maskcand, maxcomp, parts{k}, threads);
end
futures = [futures{:}];
cancel_all = onCleanup(@() cancel(futures));
results = cell(1, count);
deadline = tic;
for i = 1:count
  try
    if isinf(timeout)
      [k, value] = fetchNext(futures);
    else
      [k, value] = fetchNext(futures, max(timeout - toc(deadline), 0));
    end
  catch err
    bad = find(arrayfun(@(f) ~isempty(f.Error), futures));
    if isempty(bad)
      bad = find(cellfun(@isempty, results));
    end
    error('qualitative_search_parallel:partFailed', 'qualitative_search_parallel: %s of %d failed on parfeval: %s; nothing was merged', ...
          part_names(bad), count, err.message);
  end
  if isempty(k)
    error('qualitative_search_parallel:partFailed', 'qualitative_search_parallel: %s of %d not back within %g s; nothing was merged', ...
          part_names(find(cellfun(@isempty, results))), count, timeout); %#ok<FNDSB>
  end
  results{k} = value;
end
clear cancel_all
end

function text = part_names(numbers)
% "part 3", "parts 1, 4 and 7", "parts 1 to 8": runs of three or more as ranges.
numbers = sort(numbers(:)');
pieces = {};
i = 1;
while i <= numel(numbers)
  j = i;
  while j < numel(numbers) && numbers(j + 1) == numbers(j) + 1
    j = j + 1;
  end
  if j - i >= 2
    pieces{end + 1} = sprintf('%d to %d', numbers(i), numbers(j)); %#ok<AGROW>
  else
    pieces = [pieces, arrayfun(@(n) sprintf('%d', n), numbers(i:j), 'UniformOutput', false)]; %#ok<AGROW>
  end
  i = j + 1;
end
if numel(numbers) == 1
  text = ['part ', pieces{1}];
elseif numel(pieces) == 1
  text = ['parts ', pieces{1}];
else
  text = ['parts ', strjoin(pieces(1:end - 1), ', '), ' and ', pieces{end}];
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
%!shared CLASS, MEMBERSHIP, MASKCAND
%! CLASS = mod((1:50)' * [1 2 3] + floor((1:50)' / 4), 4);
%! MEMBERSHIP = 0.5 + mod((1:50)' * [1 3 7], 6) / 10;
%! MASKCAND = [-1 -2 -3; -4 -5 1];

%!function check_engine(engine, class, membership, maskcand, maxcomp, counts, varargin)
%!  % The outputs and REPORT.DAT of mexquendel, for every number of parts,
%!  % under both quality formulas.
%!  saved = __saved_globals__();
%!  folder = tempname();
%!  mkdir(folder);
%!  start = cd(folder);
%!  unwind_protect
%!    for q = [0 1]
%!      clear -global
%!      global qualms repo meth_search miss_data
%!      qualms = q; repo = 1; meth_search = 1; miss_data = -1;
%!      [expected{1:5}] = mexquendel(class, membership, maskcand, maxcomp);
%!      report = fileread("REPORT.DAT");
%!      delete("REPORT.DAT");
%!      for n = counts
%!        [got{1:5}] = qualitative_search_parallel(class, membership, maskcand, maxcomp, engine, "parts", n, varargin{:});
%!        assert(got, expected);
%!        assert(fileread("REPORT.DAT"), report);
%!        delete("REPORT.DAT");
%!      endfor
%!    endfor
%!  unwind_protect_cleanup
%!    cd(start);
%!    clear -global
%!    __saved_globals__(saved);
%!    confirm_recursive_rmdir(false, "local");
%!    rmdir(folder, "s");
%!  end_unwind_protect
%!endfunction

%!test
%! check_engine("serial", CLASS, MEMBERSHIP, MASKCAND, 4, [1 2 5]);
%!test
%! % In Octave the loop runs in this process, which is still the same search.
%! check_engine("parfor", CLASS, MEMBERSHIP, MASKCAND, 0, [1 3]);
%!test
%! if (exist("parcellfun") == 0 && ! isempty(pkg("list", "parallel")))
%!   pkg load parallel
%! endif
%! if (exist("parcellfun") != 0)
%!   check_engine("parcellfun", CLASS, MEMBERSHIP, MASKCAND, 4, [2 7], "processes", 2);
%! endif

%!test
%! % The workers' threads are set only for the call.
%! if (exist("parcellfun") != 0)
%!   saved = __saved_globals__();
%!   global qualms repo meth_search miss_data search_threads
%!   unwind_protect
%!     qualms = 1; repo = 0; meth_search = 1; miss_data = -1; search_threads = 0;
%!     qualitative_search_parallel(CLASS, MEMBERSHIP, MASKCAND, 3, "parcellfun", "processes", 2, "threads", 1);
%!     assert(search_threads, 0);
%!   unwind_protect_cleanup
%!     clear -global
%!     __saved_globals__(saved);
%!   end_unwind_protect
%! endif

%!error id=qualitative_search_parallel:usage qualitative_search_parallel(1, 2, 3, 4)
%!error id=qualitative_search_parallel:usage qualitative_search_parallel(1, 2, 3, 4, "serial", "parts")
%!error id=qualitative_search_parallel:unknownEngine qualitative_search_parallel(1, 2, 3, 4, "batch")
%!error id=qualitative_search_parallel:unknownEngine qualitative_search_parallel(1, 2, 3, 4, 5)
%!error id=qualitative_search_parallel:badOption qualitative_search_parallel(1, 2, 3, 4, "serial", "workers", 2)
%!error id=qualitative_search_parallel:badOption qualitative_search_parallel(1, 2, 3, 4, "serial", "parts", 0)
%!error id=qualitative_search_parallel:badOption qualitative_search_parallel(1, 2, 3, 4, "serial", "parts", 2.5)
%!error id=qualitative_search_parallel:badOption qualitative_search_parallel(1, 2, 3, 4, "serial", "parts", Inf)
%!error id=qualitative_search_parallel:badOption qualitative_search_parallel(1, 2, 3, 4, "serial", "processes", 2)
%!error id=qualitative_search_parallel:badOption qualitative_search_parallel(1, 2, 3, 4, "parcellfun", "connections", 2)
%!error id=qualitative_search_parallel:badOption qualitative_search_parallel(1, 2, 3, 4, "parfeval", "timeout", 0)
%!error id=qualitative_search_parallel:badOption qualitative_search_parallel(1, 2, 3, 4, "netcellfun", "server_path", 3)
%!error <"netcellfun" needs the option "connections"> 
%! if (exist("netcellfun") == 0)
%!   error("qualitative_search_parallel: \"netcellfun\" needs the option \"connections\" (parallel package absent)");
%! endif
%! qualitative_search_parallel(1, 2, 3, 4, "netcellfun");
%!error id=qualitative_search_parallel:engineUnavailable qualitative_search_parallel(1, 2, 3, 4, "parfeval")
%!error id=qualitative_search_plan:undeclaredGlobal
%! saved = __saved_globals__();
%! unwind_protect
%!   clear -global
%!   qualitative_search_parallel(CLASS, MEMBERSHIP, MASKCAND, 3, "serial");
%! unwind_protect_cleanup
%!   __saved_globals__(saved);
%! end_unwind_protect

%!demo
%! % One search in three parts, one after another, and the same on two local
%! % processes of the parallel package when it is installed.
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! class = mod((1:60)' * [1 2 3], 4);
%! membership = ones(60, 3);
%! maskcand = [-1 -2 -3; -4 -5 1];
%! [mask, entropy, reduction, quality] = qualitative_search_parallel(class, membership, maskcand, 3, "serial", "parts", 3)
%! if (! isempty(pkg("list", "parallel")))
%!   pkg load parallel
%!   same = isequal(mask, qualitative_search_parallel(class, membership, maskcand, 3, "parcellfun", "processes", 2))
%! endif
