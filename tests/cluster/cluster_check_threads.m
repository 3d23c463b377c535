function cluster_check_threads(engine, setting, varargin)
% CLUSTER_CHECK_THREADS  Each part's worker evaluates with the threads asked for.
% cluster_check_threads(ENGINE, SETTING, OPTION, VALUE, ...) runs a split
% search of cluster_search_data(3000) on ENGINE with the options given and
% asserts that its outputs are mexquendel's and that every part came back
% from a worker whose search_threads was SETTING as it evaluated the part,
% on 1 to SETTING search threads (on exactly one where SETTING is 1). The
% caller's globals are as they were after the call.
  [class, membership, maskcand] = cluster_search_data(3000);
  global qualms repo meth_search miss_data search_progress
  qualms = 1; repo = 0; meth_search = 1; miss_data = -1; search_progress = 0;
  before = caller_threads();
  [expected{1:5}] = mexquendel(class, membership, maskcand, 5);
  [got{1:6}] = qualitative_search_parallel(class, membership, maskcand, 5, engine, varargin{:});
  assert(got(1:5), expected);
  assert(caller_threads(), before);
  workers = got{6};
  what = sprintf("%s with %d threads", engine, setting);
  assert(isstruct(workers) && numel(workers) >= 1, what);
  assert(all(cellfun(@(s) isequal(s, setting), {workers.search_threads})), what);
  threads = [workers.threads];
  assert(all(threads >= 1 & threads <= setting), what);
  if (setting == 1)
    assert(all(threads == 1), what);
  endif
endfunction

function value = caller_threads()
% The caller's search_threads, or "undeclared".
  value = "undeclared";
  if (any(strcmp(who("global"), "search_threads")))
    global search_threads
    value = search_threads;
  endif
endfunction
