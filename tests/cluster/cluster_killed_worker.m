function cluster_killed_worker(engine, scope, varargin)
% CLUSTER_KILLED_WORKER  A worker killed inside its part fails the split search; nothing is merged.
% cluster_killed_worker(ENGINE, SCOPE, OPTION, VALUE, ...) runs a search in
% two parts on ENGINE with the global repo 1, its workers evaluating the
% parts through the test-only qualitative_search_part of marked_part/: the
% worker of part 1 writes a marker with its process id from inside the part
% and holds there. kill_marked_worker.sh, started first, waits for the marker
% and kills that process, once it has checked that it is the marker's writer
% and a worker within SCOPE ("--children PID" or "--netns 'NAME...'"). Asserts
% that the killer killed the process that wrote the marker while it was
% still inside part 1 (which leaves a second file when it ends otherwise),
% that the search ends with qualitative_search_parallel:partFailed naming the
% parts without a result and that no REPORT.DAT was written. For "netcellfun" the marker's
% place is set on each server of the option "connections", and the marked
% folder goes ahead of the option "server_path". Every wait has a deadline.
  global qualms repo meth_search miss_data search_progress
  [class, membership, maskcand] = cluster_search_data(3000);
  qualms = 1; repo = 1; meth_search = 1; miss_data = -1; search_progress = 0;
  here = fileparts(mfilename("fullpath"));
  in_new_folder(@() check_killed(class, membership, maskcand, engine, scope, here, varargin));
endfunction

function check_killed(class, membership, maskcand, engine, scope, here, options)
  % The marker and the stand-in where a server's user may read and write them.
  shared = fullfile(pwd(), "shared");
  mkdir(shared);
  copyfile(fullfile(here, "marked_part"), fullfile(shared, "marked_part"));
  assert(system(sprintf("chmod -R a+rX '%s' && chmod 1777 '%s'", shared, shared)), 0);
  marker = fullfile(shared, "part1.pid");
  marked = fullfile(shared, "marked_part");
  if (strcmp(engine, "netcellfun"))
    named = find(strcmpi(options(1:2:end), "connections"), 1);
    conns = options{2 * named};
    info = network_get_info(conns);
    for s = find(! [info.local_machine])
      reval(sprintf("setenv('QUALITATIVE_PART_MARKER', '%s');", marker), conns(s));
    endfor
    folders = {};
    named = find(strcmpi(options(1:2:end), "server_path"), 1);
    if (! isempty(named))
      folders = cellstr(options{2 * named});
      options(2 * named - 1:2 * named) = [];
    endif
    options = [options, {"server_path", [{marked}, folders]}];
  else
    % The local workers take this process's path and environment.
    setenv("QUALITATIVE_PART_MARKER", marker);
    addpath(marked);
  endif
  unwind_protect
    killer = system(sprintf("bash '%s' 60 '%s' %s > killer.log 2>&1", fullfile(here, "kill_marked_worker.sh"), ...
                            marker, scope), false, "async");
    failure = [];
    try
      qualitative_search_parallel(class, membership, maskcand, 5, engine, "parts", 2, options{:});
    catch failure
    end_try_catch
    [ended, status] = wait_for_process(killer, 60);
  unwind_protect_cleanup
    unsetenv("QUALITATIVE_PART_MARKER");
    if (! strcmp(engine, "netcellfun"))
      rmpath(marked);
    endif
  end_unwind_protect
  log = fileread("killer.log");
  assert(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0, "the killer did not kill the marked worker: %s", log);
  written = sscanf(fileread(marker), "%d", 1);
  assert(strtrim(log), sprintf("killed worker %d, which wrote %s", written, marker));
  assert(! exist([marker ".left"], "file"), "part 1 ended in process %d before it was killed", written);
  assert(! isempty(failure), "the split search succeeded although the worker of part 1 was killed");
  assert(failure.identifier, "qualitative_search_parallel:partFailed", failure.message);
  assert(isempty(strfind(failure.message, "not killed")), failure.message);
  assert(! isempty(regexp(failure.message, "parts? [0-9].* of 2 ", "once")), failure.message);
  assert(! isempty(strfind(failure.message, "nothing was merged")), failure.message);
  assert(exist("REPORT.DAT", "file"), 0);
  printf("%s\n%s\n", strtrim(log), failure.message);
endfunction
