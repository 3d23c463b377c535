function in_new_folder(body)
% IN_NEW_FOLDER  Run a test's body in a new temporary folder.
% in_new_folder(BODY) makes a temporary folder, calls the function handle BODY
% there, and goes back to the folder it came from and removes the temporary
% one however BODY ends; BODY's error, if any, goes on to the caller.
  folder = tempname();
  mkdir(folder);
  start = cd(folder);
  unwind_protect
    body();
  unwind_protect_cleanup
    cd(start);
    confirm_recursive_rmdir(false, "local");
    rmdir(folder, "s");
  end_unwind_protect
endfunction
