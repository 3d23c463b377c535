% Ctrl-C during a search: an Octave process runs a search of 2^63 - 1 masks
% that appends to REPORT.DAT, and is sent SIGINT once the search is under way.
% The interrupt reaches the child's function as Octave's own: its onCleanup
% handler runs at once, the statement after the call does not, the process
% ends, and REPORT.DAT holds whole report lines only.

%!function write_child_script(folder)
%!  fid = fopen(fullfile(folder, "interrupt_child.m"), "w");
%!  fputs(fid, strjoin({
%!    "function interrupt_child()"
%!    "  global qualms repo meth_search miss_data"
%!    "  qualms = 0; repo = 1; meth_search = 1; miss_data = -1;"
%!    "  K = -ones(8); K(8, 8) = 1;"
%!    "  class = mod((1:20000)' * (1:8) + floor((1:20000)' / 7), 3) + 1;"
%!    "  cleanup = onCleanup(@() write_time('cleanup_time'));"
%!    "  fid = fopen('child_pid', 'w'); fprintf(fid, '%d\\n', getpid()); fclose(fid);"
%!    "  [a, b, c, d, e] = mexquendel(class, ones(20000, 8), K, 0);"
%!    "  write_time('search_returned');"
%!    "endfunction"
%!    ""
%!    "function write_time(name)"
%!    "  fid = fopen(name, 'w'); fprintf(fid, '%.6f\\n', time()); fclose(fid);"
%!    "endfunction"
%!    ""}, "\n"));
%!  fclose(fid);
%!endfunction

%!function ok = wait_for(name, seconds)
%!  deadline = time() + seconds;
%!  while (! exist(name, "file") && time() < deadline)
%!    pause(0.01);
%!  endwhile
%!  ok = exist(name, "file") == 2;
%!endfunction

%!function alive = is_alive(pid)
%!  alive = kill(pid, 0) == 0;
%!endfunction

%!test
%! mex_dir = fileparts(which("mexquendel"));
%! octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
%! start = pwd();
%! work = tempname();
%! mkdir(work);
%! pid = 0;
%! unwind_protect
%!   cd(work);
%!   write_child_script(work);
%!   command = sprintf("'%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); interrupt_child()\" > child.log 2>&1", ...
%!                     octave, mex_dir, work);
%!   shell = system(command, false, "async");
%!   assert(wait_for("child_pid", 60), "the child did not start");
%!   pause(0.2);
%!   pid = str2double(fileread("child_pid"));
%!   % Well into the search: REPORT.DAT has its first levels.
%!   assert(wait_for("REPORT.DAT", 30) && is_alive(pid), "the search did not start");
%!   pause(1);
%!   assert(is_alive(pid), "the search ended by itself");
%!   sent = time();
%!   kill(pid, 2);  % SIGINT, as Ctrl-C sends it
%!   assert(wait_for("cleanup_time", 10), "the onCleanup handler did not run: %s", fileread("child.log"));
%!   delay = str2double(fileread("cleanup_time")) - sent;
%!   printf("interrupt to onCleanup: %.3f s\n", delay);
%!   assert(delay < 0.5, "the interrupt took %.3f s to reach the caller", delay);
%!   deadline = time() + 30;
%!   while (is_alive(pid) && time() < deadline)
%!     pause(0.05);
%!   endwhile
%!   assert(! is_alive(pid), "the child did not end after the interrupt");
%!   assert(wait_for_process([shell, pid], 30), "the child's shell did not end");
%!   assert(! exist("search_returned", "file"), "the search returned");
%!   report = fileread("REPORT.DAT");
%!   assert(numel(report) > 0 && report(end) == "\n", "REPORT.DAT ends inside a line");
%!   % The first and the last lines, where a cut would show.
%!   lines = strsplit(report(1:end - 1), "\n");
%!   lines = lines(unique([1:min(2000, end), max(1, end - 2000):end]));
%!   bad = find(! cellfun(@is_report_line, lines), 1);
%!   assert(isempty(bad), "REPORT.DAT line %d is no report line: <%s>", bad, lines{max([bad, 1])});
%!   log = fileread("child.log");
%!   assert(! isempty(strfind(log, "candidate masks")), "no long-search warning: %s", log);
%! unwind_protect_cleanup
%!   if (pid > 0 && is_alive(pid))
%!     kill(pid, 9);
%!   endif
%!   cd(start);
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(work, "s");
%! end_unwind_protect
