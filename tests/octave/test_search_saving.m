% The saved steps of a split search on disks that fail: a plan or a result
% that cannot be written whole ends with cannotSave and leaves neither the
% file nor a temporary one (/dev/full; a full tmpfs in a mount namespace of
% its own, skipped where none can be made); a save killed with SIGKILL
% leaves at most a temporary file, which the merge names and the next save
% removes; saved files that lack what the steps read are refused with
% cannotLoad.

%!function set_search_globals()
%!  global qualms repo meth_search miss_data
%!  qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%!endfunction

%!shared saved_globals
%! saved_globals = __saved_globals__();

%!function names = folder_names(folder)
%!  found = dir(folder);
%!  names = sort(setdiff({found.name}, {".", ".."}));
%!endfunction

%!function [id, message] = error_of(call)
%!  id = "";
%!  message = "";
%!  try
%!    call();
%!  catch err
%!    id = err.identifier;
%!    message = err.message;
%!  end_try_catch
%!endfunction

%!function folder = new_folder()
%!  folder = tempname();
%!  mkdir(folder);
%!endfunction

%!function remove_folder(folder)
%!  confirm_recursive_rmdir(false, "local");
%!  if (exist(folder, "dir"))
%!    rmdir(folder, "s");
%!  endif
%!endfunction

%!test
%! % /dev/full: as root the temporary file could be made in /dev, so the
%! % device itself must be refused; otherwise the temporary cannot be made.
%! set_search_globals();
%! [id, message] = error_of(@() qualitative_search_save_plan("/dev/full", mod((1:40)' * [1 2], 3), ones(40, 2), [-1 1], 0, 2));
%! assert(id, "qualitative_search_save_plan:cannotSave", message);
%! assert(! isempty(strfind(message, "/dev/full")), message);
%! [info, failed] = stat("/dev/full");
%! assert(failed == 0 && S_ISCHR(info.mode), "/dev/full is still the device");
%! assert(isempty(dir("/dev/full.*.saving")));

%!test
%! % A full tmpfs: too small for the plan, then full when a part is saved.
%! [status, ~] = system("unshare -rm true 2>/dev/null");
%! if (status != 0)
%!   warning("test_search_saving: no mount namespace here; the full-disk case is skipped");
%!   return;
%! endif
%! work = new_folder();
%! unwind_protect
%!   small = fullfile(work, "small");
%!   roomy = fullfile(work, "roomy");
%!   mkdir(small);
%!   mkdir(roomy);
%!   script = fullfile(work, "child.m");
%!   fid = fopen(script, "w");
%!   fprintf(fid, "%s\n", ...
%!     "global qualms repo meth_search miss_data", ...
%!     "qualms = 1; repo = 0; meth_search = 1; miss_data = -1;", ...
%!     "rand('state', 1); ids = {};", ...
%!     "try, qualitative_search_save_plan(fullfile(getenv('SMALL'), 'plan.mat'), rand(20000, 3), ones(20000, 3), [-1 -1 1], 0, 2); ids{end+1} = 'saved'; catch err, ids{end+1} = err.identifier; end", ...
%!     "plan = fullfile(getenv('ROOMY'), 'plan.mat');", ...
%!     "count = qualitative_search_save_plan(plan, mod((1:40)' * [1 2 3], 4), ones(40, 3), [-1 -2 -3; -4 -5 1], 3, 2);", ...
%!     "system(['dd if=/dev/zero of=' fullfile(getenv('ROOMY'), 'filler') ' bs=4096 2>/dev/null']);", ...
%!     "try, qualitative_search_run_part(plan, 1); ids{end+1} = 'saved'; catch err, ids{end+1} = err.identifier; end", ...
%!     "listing = dir(getenv('SMALL')); small_names = strjoin(setdiff({listing.name}, {'.', '..'}), ' ');", ...
%!     "listing = dir(getenv('ROOMY')); roomy_names = strjoin(setdiff({listing.name}, {'.', '..'}), ' ');", ...
%!     "delete(fullfile(getenv('ROOMY'), 'filler'));", ...
%!     "for k = 1:count, qualitative_search_run_part(plan, k); end", ...
%!     "mask = qualitative_search_merge_saved(plan);", ...
%!     "printf('ids=%s|small=%s|roomy=%s|mask=%d\\n', strjoin(ids, ','), small_names, roomy_names, numel(mask));");
%!   fclose(fid);
%!   octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
%!   path_list = sprintf("addpath('%s'); addpath('%s');", fileparts(which("qualitative_search_save_plan")), fileparts(which("mexquendel")));
%!   command = sprintf(["SMALL='%s' ROOMY='%s' unshare -rm sh -c \"mount -t tmpfs -o size=64k tmpfs '%s' && ", ...
%!                      "mount -t tmpfs -o size=1m tmpfs '%s' && '%s' --no-history --norc --eval \\\"%s run('%s')\\\"\" 2>&1"], ...
%!                     small, roomy, small, roomy, octave, path_list, script);
%!   [status, output] = system(command);
%!   assert(status, 0, output);
%!   line = regexp(output, 'ids=[^\n]*', "match", "once");
%!   assert(line, ["ids=qualitative_search_save_plan:cannotSave,qualitative_search_run_part:cannotSave|" ...
%!                 "small=|roomy=filler plan.mat|mask=6"], output);
%! unwind_protect_cleanup
%!   remove_folder(work);
%! end_unwind_protect

%!test
%! % What a save killed with SIGKILL leaves: named by the merge, removed by
%! % the next save of its file; never merged.
%! set_search_globals();
%! folder = new_folder();
%! unwind_protect
%!   plan = fullfile(folder, "plan.mat");
%!   count = qualitative_search_save_plan(plan, mod((1:40)' * [1 2 3], 4), ones(40, 3), [-1 -2 -3; -4 -5 1], 3, 2);
%!   assert(count, 2);
%!   qualitative_search_run_part(plan, 1);
%!   strays = {"plan.mat.oct-AAAAAA.saving", "plan.part2.mat.oct-BBBBBB.saving"};
%!   for i = 1:2
%!     fid = fopen(fullfile(folder, strays{i}), "w");
%!     fputs(fid, "MATLAB 5.0 MAT-file, cut short");
%!     fclose(fid);
%!   endfor
%!   [id, message] = error_of(@() qualitative_search_merge_saved(plan));
%!   assert(id, "qualitative_search_merge_saved:missingPart");
%!   assert(! isempty(strfind(message, [strays{1} ", " strays{2} " left by saves that were stopped"])), message);
%!   qualitative_search_run_part(plan, 2);
%!   assert(folder_names(folder), sort({"plan.mat", "plan.part1.mat", "plan.part2.mat", strays{1}}));
%!   lastwarn("");
%!   mask = qualitative_search_merge_saved(plan);
%!   [message, id] = lastwarn();
%!   assert(id, "qualitative_search_merge_saved:strayFile");
%!   assert(! isempty(strfind(message, strays{1})), message);
%!   assert(size(mask), [2 3]);
%!   qualitative_search_save_plan(plan, mod((1:40)' * [1 2 3], 4), ones(40, 3), [-1 -2 -3; -4 -5 1], 3, 2);
%!   assert(folder_names(folder), {"plan.mat"});
%! unwind_protect_cleanup
%!   remove_folder(folder);
%! end_unwind_protect

%!test
%! % A real SIGKILL at whatever point the saves have reached: the plan file
%! % is absent or whole, anything else is a temporary file of its save.
%! folder = new_folder();
%! unwind_protect
%!   plan = fullfile(folder, "plan.mat");
%!   script = fullfile(folder, "saver.m");
%!   fid = fopen(script, "w");
%!   fprintf(fid, "%s\n", ...
%!     "global qualms repo meth_search miss_data", ...
%!     "qualms = 1; repo = 0; meth_search = 1; miss_data = -1;", ...
%!     "class = mod((1:20000)' * [1 2 3], 4); membership = 0.5 + rand(20000, 3) / 2;", ...
%!     sprintf("fid = fopen('%s', 'w'); fclose(fid);", fullfile(folder, "started")), ...
%!     sprintf("while true, qualitative_search_save_plan('%s', class, membership, [-1 -2 -3; -4 -5 1], 3, 4); end", plan));
%!   fclose(fid);
%!   octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
%!   command = sprintf("exec '%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); run('%s')\" > /dev/null 2>&1", ...
%!                     octave, fileparts(which("qualitative_search_save_plan")), fileparts(which("mexquendel")), script);
%!   pid = system(command, false, "async");
%!   assert(wait_for_file(fullfile(folder, "started"), 60), "the saver did not start");
%!   pause(1.5);
%!   kill(pid, 9);
%!   waitpid(pid);
%!   names = setdiff(folder_names(folder), {"saver.m", "started"});
%!   others = names(cellfun(@isempty, regexp(names, '^plan\.mat\.[^.]+\.saving$', "once")));
%!   assert(all(strcmp(others, "plan.mat")), strjoin(names, " "));
%!   if (any(strcmp(names, "plan.mat")))
%!     saved = load(plan);
%!     assert(size(saved.search.class), [20000 3]);
%!   endif
%!   set_search_globals();
%!   qualitative_search_save_plan(plan, mod((1:40)' * [1 2 3], 4), ones(40, 3), [-1 -2 -3; -4 -5 1], 3, 2);
%!   assert(setdiff(folder_names(folder), {"saver.m", "started"}), {"plan.mat"});
%! unwind_protect_cleanup
%!   remove_folder(folder);
%! end_unwind_protect

%!test
%! % Saved files that lack what the steps read.
%! set_search_globals();
%! folder = new_folder();
%! unwind_protect
%!   plan = fullfile(folder, "plan.mat");
%!   qualitative_search_save_plan(plan, mod((1:40)' * [1 2 3], 4), ones(40, 3), [-1 -2 -3; -4 -5 1], 3, 2);
%!   good = load(plan).search;
%!   cases = {
%!     "a search of the wrong shape",  struct("search", [good, good])
%!     "a search that is a number",     struct("search", 7)
%!     "a search without its parts",    struct("search", rmfield(good, "parts"))
%!     "parts that are numbers",        struct("search", setfield(good, "parts", {1, 2}))
%!     "no parts at all",               struct("search", setfield(good, "parts", {}))
%!     "data that are text",            struct("search", setfield(good, "class", "abc"))
%!     "another variable",              struct("other", 1)
%!   };
%!   bad = fullfile(folder, "bad.mat");
%!   for i = 1:rows(cases)
%!     saved = cases{i, 2};
%!     save("-v7", bad, "-struct", "saved");
%!     for fn = {"qualitative_search_run_part", "qualitative_search_merge_saved"}
%!       if (strcmp(fn{1}, "qualitative_search_run_part"))
%!         call = @() qualitative_search_run_part(bad, 1);
%!       else
%!         call = @() qualitative_search_merge_saved(bad);
%!       endif
%!       [id, message] = error_of(call);
%!       assert(id, [fn{1} ":cannotLoad"], [cases{i, 1} ": " message]);
%!     endfor
%!   endfor
%!   % A file cut short after its header.
%!   bytes = fileread(plan);
%!   fid = fopen(bad, "w");
%!   fwrite(fid, bytes(1:128));
%!   fclose(fid);
%!   assert(error_of(@() qualitative_search_run_part(bad, 1)), "qualitative_search_run_part:cannotLoad");
%!   assert(error_of(@() qualitative_search_merge_saved(bad)), "qualitative_search_merge_saved:cannotLoad");
%! unwind_protect_cleanup
%!   remove_folder(folder);
%! end_unwind_protect

%!test
%! % The globals as they were before these tests.
%! __saved_globals__(saved_globals);
