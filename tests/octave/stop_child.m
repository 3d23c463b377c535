function stop_child(pid, signal, name)
% STOP_CHILD  Stop a child of with_search_child by a signal, and check it stopped.
% stop_child(PID, SIGNAL, NAME) sends SIGNAL to the Octave process PID, which is
% inside a long call, and checks that the call's onCleanup handler runs, that
% the process ends and that the call did not return. NAME names the signal in
% the messages. The time from the signal to the handler is printed, not
% checked: the waits only bound a child that does not stop.
  sent = time();
  kill(pid, signal);
  assert(wait_for_file("cleanup_time", 30), "%s: the onCleanup handler did not run: %s", name, fileread("child.log"));
  printf("%s to onCleanup: %.3f s\n", name, str2double(fileread("cleanup_time")) - sent);
  deadline = time() + 30;
  while (process_alive(pid) && time() < deadline)
    pause(0.05);
  endwhile
  assert(! process_alive(pid), "the child did not end after %s", name);
  assert(! exist("search_returned", "file"), "the call returned after %s", name);
endfunction
