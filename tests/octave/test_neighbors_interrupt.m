% Ctrl-C during a nearest-neighbour forecast: an Octave process forecasts
% 200,000 rows from 200,000 training rows of one input class, each row's
% position not finite (a NaN membership), so that each reads every training
% row, on one thread and on every CPU, and is sent SIGINT once the forecast
% is under way. The interrupt reaches the child's function as Octave's own:
% its onCleanup handler runs at once, the call does not return, the process
% ends.

%!function interrupt_forecast(pid, shell)
%!  pause(1);
%!  assert(process_alive(pid), "the forecast ended by itself");
%!  stop_child(pid, 2, "SIGINT");  % as Ctrl-C sends it
%!  assert(wait_for_process([shell, pid], 30), "the child's shell did not end");
%!endfunction

%!function forecast_interrupted(threads)
%!  call = {"global search_threads"
%!          sprintf("search_threads = %d;", threads)
%!          "n = 200000; C = ones(n, 2); S = mod((1:n)', 3) - 1; S = [S, S];"
%!          "M = 0.5 + mod((1:n)', 7) / 14; M = [M, M];"
%!          "[a, b, c] = qualitative_neighbors(C, M, S, 1, ones(n, 1), NaN(n, 1), zeros(n, 1), 5);"};
%!  with_search_child(1, {}, @interrupt_forecast, call);
%!endfunction

%!test
%! forecast_interrupted(1);

%!test
%! forecast_interrupted(0);
