function alive = process_alive(pid)
% PROCESS_ALIVE  True while the process PID runs (or is not yet reaped).
  alive = kill(pid, 0) == 0;
endfunction
