function ok = wait_for_file(name, seconds)
% WAIT_FOR_FILE  Wait for at most SECONDS until the file NAME exists.
% OK = wait_for_file(NAME, SECONDS) is true when the file is there.
  deadline = time() + seconds;
  while (! exist(name, "file") && time() < deadline)
    pause(0.01);
  endwhile
  ok = exist(name, "file") == 2;
endfunction
