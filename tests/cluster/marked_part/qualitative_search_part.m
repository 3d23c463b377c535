function result = qualitative_search_part(class, membership, maskcand, maxcomp, part)
% QUALITATIVE_SEARCH_PART  The toolbox's part evaluation, with part 1 held for the killed-worker tests.
% A test-only stand-in, put ahead of the toolbox on the path of the workers
% (cluster_killed_worker copies this folder next to its marker). When the
% environment variable QUALITATIVE_PART_MARKER names a file, the worker that
% evaluates part 1 writes "PID START" there (its process id and its start
% time in clock ticks since boot, field 22 of /proc/PID/stat, so that the
% killer can tell this process from a later one of the same id), by a rename,
% so that a reader never sees half of it; then it holds inside the part
% until it is killed, at most 120 seconds, and fails the part if it was not;
% ended so, or any way but a kill, part 1 leaves the file MARKER.left.
% Every other part, and every part without the variable, is evaluated by the
% toolbox's qualitative_search_part: this folder leaves the path of the
% process, which then finds the toolbox's.
  marker = getenv("QUALITATIVE_PART_MARKER");
  if (! isempty(marker) && isstruct(part) && isfield(part, "index") && isequal(part.index, 1))
    % Seen by the test when part 1 ends here any other way than by a kill.
    left = onCleanup(@() fclose(fopen([marker ".left"], "w")));
    hold_until_killed(marker);
  endif
  rmpath(fileparts(mfilename("fullpath")));
  result = qualitative_search_part(class, membership, maskcand, maxcomp, part);
endfunction

function hold_until_killed(marker)
  stat = fileread(sprintf("/proc/%d/stat", getpid()));
  fields = strsplit(strtrim(stat(find(stat == ")", 1, "last") + 2:end)), " ");
  partial = [marker ".partial"];
  fid = fopen(partial, "w");
  if (fid < 0)
    error("qualitative_search_part:marker", "cannot write the marker %s", partial);
  endif
  fprintf(fid, "%d %s\n", getpid(), fields{20});
  fclose(fid);
  [ok, message] = rename(partial, marker);
  if (ok != 0)
    error("qualitative_search_part:marker", "cannot rename the marker to %s: %s", marker, message);
  endif
  seconds = 120;
  deadline = time() + seconds;
  while (time() < deadline)
    pause(0.1);
  endwhile
  error("qualitative_search_part:notKilled", "part 1 was held %g s inside its evaluation and not killed", seconds);
endfunction
