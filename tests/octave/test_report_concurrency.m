% Four Octave processes that search at once, each appending its reports to one
% REPORT.DAT: the writes interleave only between whole levels, so every line
% is a report line, and each process's levels, in the order of the file, are
% the reports that its searches give when run one after another.

%!function write_child_script(folder)
%!  % The child's function: wait for the start, then search `calls` times.
%!  fid = fopen(fullfile(folder, "report_child.m"), "w");
%!  fputs(fid, strjoin({
%!    "function report_child(p, calls, start)"
%!    "  global qualms repo meth_search miss_data"
%!    "  qualms = 0; repo = 1; meth_search = 1; miss_data = -1;"
%!    "  [class, membership, mask] = report_child_data(p);"
%!    "  if (! isempty(start))"
%!    "    % Whole once it is there: written under another name, then renamed."
%!    "    fid = fopen(sprintf('ready_%d.partial', p), 'w'); fprintf(fid, '%d\\n', getpid()); fclose(fid);"
%!    "    rename(sprintf('ready_%d.partial', p), sprintf('ready_%d', p));"
%!    "    while (! exist(start, 'file'))"
%!    "      pause(0.002);"
%!    "    endwhile"
%!    "  endif"
%!    "  for i = 1:calls"
%!    "    [a, b, c, d, e] = mexquendel(class, membership, mask, 0);"
%!    "  endfor"
%!    "endfunction"
%!    ""
%!    "function [class, membership, mask] = report_child_data(p)"
%!    "  % 5 + p inputs and the output after them: the output's position names p."
%!    "  n = 6 + p;"
%!    "  [r, c] = ndgrid(1:30, 1:n);"
%!    "  class = mod(r .* (c + p) + floor(r / 3) + c, 3);"
%!    "  membership = ones(30, n);"
%!    "  mask = [-ones(1, n - 1), 1];"
%!    "endfunction"
%!    ""}, "\n"));
%!  fclose(fid);
%!endfunction

%!function groups = level_groups(report)
%!  % The report's writes: the header with the first level, then a level each,
%!  % every one ending with its summary.
%!  ends = strfind(report, [" ", repmat("*", 1, 70), "\n\n"]) + 72;
%!  starts = [1, ends(1:end - 1) + 1];
%!  groups = arrayfun(@(s, e) report(s:e), starts, ends, "UniformOutput", false);
%!endfunction

%!function p = writer_of(group)
%!  % The output's position, the last of a candidate line, names the writer.
%!  line = regexp(group, '^ MASK #[^\n]*', "match", "once", "lineanchors");
%!  fields = strsplit(line(1:end - 1), ",");
%!  p = str2double(fields{end}) - 6;
%!endfunction

%!test
%! processes = 4;
%! calls = 8;
%! mex_dir = fileparts(which("mexquendel"));
%! octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
%! start = pwd();
%! work = tempname();
%! mkdir(work);
%! unwind_protect
%!   cd(work);
%!   write_child_script(work);
%!   pids = zeros(1, processes);
%!   for p = 1:processes
%!     command = sprintf("'%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); report_child(%d, %d, 'go')\" > child_%d.log 2>&1", ...
%!                       octave, mex_dir, work, p, calls, p);
%!     pids(p) = system(command, false, "async");
%!   endfor
%!   % All search together once every one is ready.
%!   waited = 0;
%!   while (! all(arrayfun(@(p) exist(sprintf("ready_%d", p), "file") == 2, 1:processes)) && waited < 120)
%!     pause(0.01);
%!     waited += 0.01;
%!   endwhile
%!   fclose(fopen("go", "w"));
%!   % Each child has until the deadline, then it is killed and the test fails.
%!   deadline = time() + 120;
%!   for p = 1:processes
%!     ready = sprintf("ready_%d", p);
%!     octave_pid = 0;
%!     if (exist(ready, "file") == 2)
%!       octave_pid = str2double(fileread(ready));
%!     endif
%!     [ended, status] = wait_for_process([pids(p), octave_pid], max(deadline - time(), 0));
%!     assert(ended, "child %d did not end within its deadline: %s", p, fileread(sprintf("child_%d.log", p)));
%!     assert(WIFEXITED(status) && WEXITSTATUS(status) == 0, fileread(sprintf("child_%d.log", p)));
%!   endfor
%!   together = fileread("REPORT.DAT");
%!
%!   % The same searches one after another, in a folder of their own.
%!   addpath(work);
%!   mkdir("one_by_one");
%!   cd("one_by_one");
%!   alone = cell(1, processes);
%!   for p = 1:processes
%!     report_child(p, calls, "");
%!     alone{p} = fileread("REPORT.DAT");
%!     delete("REPORT.DAT");
%!   endfor
%!   rmpath(work);
%!
%!   lines = strsplit(together(1:end - 1), "\n", "CollapseDelimiters", false);
%!   assert(together(end), "\n");
%!   foreign = lines(! cellfun(@is_report_line, lines));
%!   assert(foreign, cell(1, 0));
%!   expected = strsplit(strjoin(cellfun(@(t) t(1:end - 1), alone, "UniformOutput", false), "\n"), "\n", ...
%!                       "CollapseDelimiters", false);
%!   assert(sort(lines), sort(expected));
%!   groups = level_groups(together);
%!   assert(strjoin(groups, ""), together);
%!   writers = cellfun(@writer_of, groups);
%!   for p = 1:processes
%!     assert(strjoin(groups(writers == p), ""), alone{p});
%!   endfor
%! unwind_protect_cleanup
%!   cd(start);
%!   clear -global
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(work, "s");
%! end_unwind_protect
