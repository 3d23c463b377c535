function cluster_killed_worker(engine, watch, varargin)
% CLUSTER_KILLED_WORKER  A worker killed mid-part fails the split search; nothing is merged.
% cluster_killed_worker(ENGINE, WATCH, OPTION, VALUE, ...) starts
% kill_busy_worker.sh with WATCH ("--children PID" or "--netns NAME"), runs a
% search of a few seconds in two parts on ENGINE with the global repo 1, and
% asserts that it ends with qualitative_search_parallel:partFailed naming the
% parts without a result, that no REPORT.DAT was written, and that the killer
% did kill a worker; every wait has a deadline.
  global qualms repo meth_search miss_data search_progress
  [class, membership, maskcand] = cluster_search_data(4e5);
  qualms = 1; repo = 1; meth_search = 1; miss_data = -1; search_progress = 0;
  killer_script = fullfile(fileparts(mfilename("fullpath")), "kill_busy_worker.sh");
  in_new_folder(@() check_killed(class, membership, maskcand, engine, watch, killer_script, varargin));
endfunction

function check_killed(class, membership, maskcand, engine, watch, killer_script, options)
  killer = system(sprintf("bash '%s' 60 %s > killer.log 2>&1", killer_script, watch), false, "async");
  failure = [];
  try
    qualitative_search_parallel(class, membership, maskcand, 6, engine, "parts", 2, options{:});
  catch failure
  end_try_catch
  [ended, status] = wait_for_process(killer, 30);
  log = fileread("killer.log");
  assert(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0, "the killer did not kill a worker: %s", log);
  assert(! isempty(failure), "the split search succeeded although a worker was killed");
  assert(failure.identifier, "qualitative_search_parallel:partFailed", failure.message);
  assert(! isempty(regexp(failure.message, "parts? [0-9].* of 2 ", "once")), failure.message);
  assert(! isempty(strfind(failure.message, "nothing was merged")), failure.message);
  assert(exist("REPORT.DAT", "file"), 0);
  printf("%s\n%s\n", strtrim(log), failure.message);
endfunction
