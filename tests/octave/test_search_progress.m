% The progress line of a search: a search expected to take long shows, after
% about a second, its level, the candidates done, the time elapsed and left,
% on a terminal as one line that it updates in place ("\r"), elsewhere as a
% line of its own each time; a short search prints nothing; search_progress
% = 0 turns the line off. The long searches (of 2^63 - 1 masks) run in child
% processes, whose output is a file, that are stopped once seen.

%!function log = long_search_output(progress, seconds)
%!  % What a child's long search prints in its first SECONDS, with
%!  % search_progress = PROGRESS (-1: declared and left empty).
%!  setup = {"global search_progress"};
%!  if (progress >= 0)
%!    setup{end + 1} = sprintf("search_progress = %d;", progress);
%!  endif
%!  log = with_search_child(0, setup, @(pid, shell) output_before_kill(pid, shell, seconds));
%!endfunction

%!function log = output_before_kill(pid, shell, seconds)
%!  pause(seconds);
%!  assert(process_alive(pid), "the search ended by itself");
%!  log = fileread("child.log");
%!  kill(pid, 9);
%!  deadline = time() + 30;
%!  while (process_alive(pid) && time() < deadline)
%!    pause(0.05);
%!  endwhile
%!  wait_for_process([shell, pid], 30);
%!endfunction

%!test
%! log = long_search_output(-1, 3);
%! assert(isempty(strfind(log, "\r")), "a carriage return in output that is no terminal: %s", log);
%! lines = regexp(log, "^(mexquendel: level [^\r\n]*)$", "tokens", "lineanchors");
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
