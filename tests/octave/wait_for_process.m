function [ended, status] = wait_for_process(pids, seconds)
% WAIT_FOR_PROCESS  Wait for a child process for at most SECONDS.
% [ENDED, STATUS] = wait_for_process(PIDS, SECONDS) waits for the child
% process PIDS(1), as waitpid does, until it ends or SECONDS have passed.
% Past them it kills PIDS(1) and every other process of PIDS (the processes
% that the child started, such as the Octave of a shell command) with SIGKILL
% and reaps the child. ENDED is false when the child had to be killed;
% STATUS is waitpid's status. Every test that starts a process waits so.
  deadline = time() + seconds;
  ended = false;
  status = 0;
  while (true)
    [done, status] = waitpid(pids(1), WNOHANG());
    if (done == pids(1) || done < 0)
      ended = true;
      return;
    endif
    if (time() >= deadline)
      break;
    endif
    pause(0.01);
  endwhile
  for pid = pids(pids > 0)
    kill(pid, 9);
  endfor
  [~, status] = waitpid(pids(1));
endfunction
