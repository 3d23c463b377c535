% Ctrl-C during a search: an Octave process runs a search of 2^63 - 1 masks
% that appends to REPORT.DAT, and is sent SIGINT once the search is under way.
% The interrupt reaches the child's function as Octave's own: its onCleanup
% handler runs at once, the statement after the call does not, the process
% ends, and REPORT.DAT holds whole report lines only.

%!function interrupt_search(pid, shell)
%!  % Well into the search: REPORT.DAT has its first levels.
%!  assert(wait_for_file("REPORT.DAT", 30) && process_alive(pid), "the search did not start");
%!  pause(1);
%!  assert(process_alive(pid), "the search ended by itself");
%!  stop_child(pid, 2, "SIGINT");  % as Ctrl-C sends it
%!  assert(wait_for_process([shell, pid], 30), "the child's shell did not end");
%!  report = fileread("REPORT.DAT");
%!  assert(numel(report) > 0 && report(end) == "\n", "REPORT.DAT ends inside a line");
%!  % The first and the last lines, where a cut would show.
%!  lines = strsplit(report(1:end - 1), "\n");
%!  lines = lines(unique([1:min(2000, end), max(1, end - 2000):end]));
%!  bad = find(! cellfun(@is_report_line, lines), 1);
%!  assert(isempty(bad), "REPORT.DAT line %d is no report line: <%s>", bad, lines{max([bad, 1])});
%!  log = fileread("child.log");
%!  assert(! isempty(strfind(log, "candidate masks")), "no long-search warning: %s", log);
%!endfunction

%!test
%! with_search_child(1, {}, @interrupt_search);
