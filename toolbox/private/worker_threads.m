function threads = worker_threads(threads, share)
% WORKER_THREADS  The threads of every part call of a parallel engine: those
% asked for (THREADS), else the caller's search_threads when it is set and
% not 0, else SHARE, the worker's share of its machine's CPUs.
if isempty(threads)
  threads = global_value('search_threads');
  if ~isscalar(threads) || ~isnumeric(threads) || threads == 0
    threads = share;
  end
end
end
