% The progress line of a search: a search expected to take long shows, after
% about a second, one line that it updates in place ("\r"), with its level,
% the candidates done, the time elapsed and left; a short search prints
% nothing; search_progress = 0 turns the line off. The long searches (of
% 2^63 - 1 masks) run in child processes that are stopped once seen.

%!function write_child_script(folder)
%!  fid = fopen(fullfile(folder, "progress_child.m"), "w");
%!  fputs(fid, strjoin({
%!    "function progress_child(progress)"
%!    "  global qualms repo meth_search miss_data search_progress"
%!    "  qualms = 0; repo = 0; meth_search = 1; miss_data = -1;"
%!    "  if (progress >= 0)"
%!    "    search_progress = progress;"
%!    "  endif"
%!    "  K = -ones(8); K(8, 8) = 1;"
%!    "  class = mod((1:20000)' * (1:8) + floor((1:20000)' / 7), 3) + 1;"
%!    "  fid = fopen('child_pid', 'w'); fprintf(fid, '%d\\n', getpid()); fclose(fid);"
%!    "  [a, b, c, d, e] = mexquendel(class, ones(20000, 8), K, 0);"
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

%!function log = long_search_output(progress, seconds)
%! % What a child's long search prints in its first SECONDS, with
%! % search_progress = PROGRESS (-1: not declared).
%! mex_dir = fileparts(which("mexquendel"));
%! octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
%! start = pwd();
%! work = tempname();
%! mkdir(work);
%! pid = 0;
%! unwind_protect
%!   cd(work);
%!   write_child_script(work);
%!   command = sprintf("'%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); progress_child(%d)\" > child.log 2>&1", ...
%!                     octave, mex_dir, work, progress);
%!   shell = system(command, false, "async");
%!   assert(wait_for("child_pid", 60), "the child did not start");
%!   pause(0.2);
%!   pid = str2double(fileread("child_pid"));
%!   pause(seconds);
%!   assert(is_alive(pid), "the search ended by itself");
%!   log = fileread("child.log");
%!   kill(pid, 9);
%!   deadline = time() + 30;
%!   while (is_alive(pid) && time() < deadline)
%!     pause(0.05);
%!   endwhile
%!   waitpid(shell);
%! unwind_protect_cleanup
%!   if (pid > 0 && is_alive(pid))
%!     kill(pid, 9);
%!   endif
%!   cd(start);
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(work, "s");
%! end_unwind_protect
%!endfunction

%!test
%! log = long_search_output(-1, 3);
%! lines = regexp(log, "\r(mexquendel: level [^\r\n]*)", "tokens");
%! assert(numel(lines) >= 2, "no progress lines: %s", log);
%! for i = 1:numel(lines)
%!   assert(! isempty(regexp(strtrim(lines{i}{1}), ["^mexquendel: level \\d+ of 63, \\d+ of \\d+ masks, \\d+:\\d\\d elapsed, " ...
%!                    "about ((\\d+:)?\\d+:\\d\\d|\\d+ days|\\d+ years|more than 10\\^18 years) left$"], "once")), ...
%!          "not a progress line: <%s>", lines{i}{1});
%! endfor
%! first = regexp(lines{1}{1}, "(\\d+):(\\d\\d) elapsed", "tokens", "once");
%! assert(str2double(first{1}) * 60 + str2double(first{2}) <= 2, "the first line came late: %s", lines{1}{1});

%!test
%! log = long_search_output(0, 2);
%! assert(isempty(strfind(log, "mexquendel: level")), "search_progress = 0 still shows progress: %s", log);

%!test
%! % A short search prints nothing, with search_progress and search_threads
%! % declared but left empty (as a script that declares every global at its
%! % top leaves them) or set.
%! clear -global
%! global qualms repo meth_search miss_data search_progress search_threads
%! qualms = 0; repo = 0; meth_search = 1; miss_data = -1;
%! for progress = {[], 1}
%!   search_progress = progress{1};
%!   out = evalc("[a, b, c, d, e] = mexquendel(mod((1:1000)' * (1:3), 3), ones(1000, 3), [-1 -1 1], 0);");
%!   assert(out, "");
%! endfor
%! search_threads = 1;
%! [a1, b1, c1, d1, e1] = mexquendel(mod((1:1000)' * (1:3), 3), ones(1000, 3), [-1 -1 1], 0);
%! assert({a, b, c, d, e}, {a1, b1, c1, d1, e1});
%! clear -global
