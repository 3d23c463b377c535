% A split search on local processes of the parallel package (parcellfun):
% the outputs and REPORT.DAT of one mexquendel call for any number of parts
% and processes, and a worker process killed inside its part fails the
% search with the parts named and nothing merged. Skipped where the package is not
% installed. tests/cluster/ holds the helpers, shared with the cluster test.

%!function ready = parallel_ready()
%!  here = fileparts(file_in_loadpath("test_search_cluster_local.m"));
%!  addpath(fullfile(fileparts(here), "cluster"));
%!  ready = ! isempty(pkg("list", "parallel"));
%!  if (ready)
%!    pkg load parallel
%!  else
%!    printf("skipped: the parallel package is not installed (Debian: octave-parallel)\n");
%!  endif
%!endfunction

%!test
%! if (parallel_ready())
%!   saved = __saved_globals__();
%!   unwind_protect
%!     cluster_check_split("parcellfun", 3000, 5, [1 2 3 8], "processes", 2);
%!     cluster_check_split("parcellfun", 3000, 0, [4 13], "processes", 4, "threads", 2);
%!   unwind_protect_cleanup
%!     clear -global
%!     __saved_globals__(saved);
%!   end_unwind_protect
%! endif

%!test
%! if (parallel_ready())
%!   saved = __saved_globals__();
%!   unwind_protect
%!     cluster_killed_worker("parcellfun", sprintf("--children %d", getpid()), "processes", 2, "threads", 1);
%!   unwind_protect_cleanup
%!     clear -global
%!     __saved_globals__(saved);
%!   end_unwind_protect
%! endif
