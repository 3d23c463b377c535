% Ctrl-C, SIGTERM, SIGHUP and SIGQUIT during a search: an Octave process runs
% a search of 2^63 - 1 masks that appends to REPORT.DAT, and is sent SIGUSR1,
% which Octave passes over and the search with it, then the stop signal once
% the search is in a level longer than a megabyte of report. The search stops,
% and Octave ends the command as after any other on that signal (SIGINT:
% Octave's interrupt, in the child's --eval an error; the others: "fatal:
% caught signal ... -- stopping myself..."): the child's onCleanup handler
% runs at once, the statement after the call does not, the process ends, and
% REPORT.DAT ends with the last whole level of the search. The child does not
% save its workspace on the signal (sigterm_dumps_octave_core,
% sighup_dumps_octave_core), which would add the time of writing it to the
% delay measured.

%!function stop_search_with(signal, name)
%!  with_search_child(1, {"sigterm_dumps_octave_core(false); sighup_dumps_octave_core(false);"}, ...
%!                    @(pid, shell) stop_search(pid, shell, signal, name));
%!endfunction

%!function stop_search(pid, shell, signal, name)
%!  % Well into the search: REPORT.DAT has its first levels.
%!  assert(wait_for_file("REPORT.DAT", 30) && process_alive(pid), "the search did not start");
%!  pause(1);
%!  assert(process_alive(pid), "the search ended by itself");
%!  % A signal that Octave passes over does not stop the search.
%!  kill(pid, 10);  % SIGUSR1
%!  pause(0.5);
%!  assert(process_alive(pid) && ! exist("cleanup_time", "file"), "SIGUSR1 stopped the search");
%!  stop_child(pid, signal, name);
%!  wait_for_process([shell, pid], 30);
%!  log = fileread("child.log");
%!  assert(! isempty(strfind(log, "ignoring signal")), "SIGUSR1 not seen: %s", log);
%!  if (signal != 2)
%!    % On a line of its own, after the progress line.
%!    assert(! isempty(strfind(log, "\nfatal: caught signal")), "%s: Octave did not stop as on the signal: %s", ...
%!           name, log);
%!  endif
%!  report = fileread("REPORT.DAT");
%!  assert(numel(report) > 0 && report(end) == "\n", "REPORT.DAT ends inside a line");
%!  level_end = [" " repmat("*", 1, 70) "\n\n"];
%!  assert(numel(report) > numel(level_end) && strcmp(report(end - numel(level_end) + 1:end), level_end), ...
%!         "%s: REPORT.DAT does not end with a whole level", name);
%!  % Levels 1 and 2 were written: the signal came in level 3 (39,711 lines)
%!  % or later, each longer than a megabyte.
%!  assert(numel(strfind(report, "BEST MASK FOR THIS LEVEL")) >= 2, "%s came before level 3", name);
%!  lines = strsplit(report(1:end - 1), "\n");
%!  lines = lines(unique([1:min(2000, end), max(1, end - 2000):end]));
%!  bad = find(! cellfun(@is_report_line, lines), 1);
%!  assert(isempty(bad), "REPORT.DAT line %d is no report line: <%s>", bad, lines{max([bad, 1])});
%!endfunction

%!test
%! stop_search_with(2, "SIGINT");

%!test
%! stop_search_with(15, "SIGTERM");

%!test
%! stop_search_with(1, "SIGHUP");

%!test
%! stop_search_with(3, "SIGQUIT");
