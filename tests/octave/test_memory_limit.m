% A search under a limit of the address space, as ulimit -v sets it (here
% set on the running child with prlimit): one that fits on no thread ends
% with mexquendel:outOfMemory, saying how much it needs, before REPORT.DAT is
% created; one that fits on one thread succeeds with the default thread
% count as well, and gives what one thread gives.

%!function write_child_script(folder)
%!  fid = fopen(fullfile(folder, "memory_child.m"), "w");
%!  fputs(fid, strjoin({
%!    "function memory_child()"
%!    "  global qualms repo meth_search miss_data search_threads"
%!    "  qualms = 1; repo = 1; meth_search = 1; miss_data = -1;"
%!    "  R = 500000; t = (1:R)';"
%!    "  class = [t, mod(t * 7, 5), mod(t, 3), mod(t * 3, 4)];"
%!    "  membership = ones(R, 4); mask = [-1 -1 -1 -1; -1 -1 -1 1];"
%!    "  say('child_pid', sprintf('%d', getpid()));"
%!    "  wait_for('go_1');"
%!    "  try"
%!    "    [a, b, c, d, e] = mexquendel(class, membership, mask, 4); said = 'returned';"
%!    "  catch err"
%!    "    said = [err.identifier ' ' err.message];"
%!    "  end_try_catch"
%!    "  say('first', sprintf('%s|%d', said, exist('REPORT.DAT', 'file')));"
%!    "  wait_for('go_2');"
%!    "  repo = 0;"
%!    "  try"
%!    "    search_threads = 1; [a1, b1, c1, d1, e1] = mexquendel(class, membership, mask, 4);"
%!    "    clear -global search_threads; global search_threads"
%!    "    [a, b, c, d, e] = mexquendel(class, membership, mask, 4);"
%!    "    said = 'other outputs';"
%!    "    if (isequal({a, b, c, d, e}, {a1, b1, c1, d1, e1})) said = 'same'; endif"
%!    "  catch err"
%!    "    said = [err.identifier ' ' err.message];"
%!    "  end_try_catch"
%!    "  say('second', said);"
%!    "endfunction"
%!    ""
%!    "function say(name, text)"
%!    "  fid = fopen([name '.tmp'], 'w'); fputs(fid, text); fclose(fid); rename([name '.tmp'], name);"
%!    "endfunction"
%!    ""
%!    "function wait_for(name)"
%!    "  deadline = time() + 60;"
%!    "  while (! exist(name, 'file') && time() < deadline) pause(0.01); endwhile"
%!    "endfunction"
%!    ""}, "\n"));
%!  fclose(fid);
%!endfunction

%!function ok = wait_for_file(name, seconds)
%!  deadline = time() + seconds;
%!  while (! exist(name, "file") && time() < deadline)
%!    pause(0.01);
%!  endwhile
%!  ok = exist(name, "file") == 2;
%!endfunction

%!function limit(pid, room)
%!  % The soft limit of the child's address space: what it has now and ROOM bytes more.
%!  status = fileread(sprintf("/proc/%d/status", pid));
%!  kb = str2double(regexp(status, 'VmSize:\s*(\d+) kB', "tokens", "once"){1});
%!  [code, out] = system(sprintf("prlimit --as=%d: --pid %d", kb * 1024 + room, pid));
%!  assert(code, 0, out);
%!endfunction

%!test
%! if (isempty(file_in_path(getenv("PATH"), "prlimit")))
%!   printf("skipped: no prlimit\n");
%!   return;
%! endif
%! mex_dir = fileparts(which("mexquendel"));
%! octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
%! start = pwd();
%! work = tempname();
%! mkdir(work);
%! pid = 0;
%! shell = 0;
%! unwind_protect
%!   cd(work);
%!   write_child_script(work);
%!   command = sprintf("'%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); memory_child()\" > child.log 2>&1", ...
%!                     octave, mex_dir, work);
%!   shell = system(command, false, "async");
%!   assert(wait_for_file("child_pid", 60), "the child did not start");
%!   pid = str2double(fileread("child_pid"));
%!   % Room for far less than the search.
%!   limit(pid, 16e6);
%!   fclose(fopen("go_1", "w"));
%!   assert(wait_for_file("first", 60), "no first answer: %s", fileread("child.log"));
%!   first = strsplit(fileread("first"), "|");
%!   assert(! isempty(regexp(first{1}, '^mexquendel:outOfMemory mexquendel: Out of memory: this search needs \d+ MB of work memory, and \d+ MB can be obtained', "once")), ...
%!          "first answer: %s", first{1});
%!   needed = str2double(regexp(first{1}, 'needs (\d+) MB', "tokens", "once"){1});
%!   assert(first{2}, "0");  % REPORT.DAT was not created
%!   % Room for one thread's search and 40 MB more, not for one per CPU.
%!   limit(pid, (needed + 40) * 1e6);
%!   fclose(fopen("go_2", "w"));
%!   assert(wait_for_file("second", 120), "no second answer: %s", fileread("child.log"));
%!   assert(fileread("second"), "same");
%!   assert(wait_for_process([shell, pid], 30), "the child did not end");
%! unwind_protect_cleanup
%!   if (pid > 0 && kill(pid, 0) == 0)
%!     kill(pid, 9);
%!   endif
%!   cd(start);
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(work, "s");
%! end_unwind_protect
