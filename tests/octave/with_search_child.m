function varargout = with_search_child(repo, setup, check, call)
% WITH_SEARCH_CHILD  Run CHECK against a child Octave that runs a long search.
% [...] = with_search_child(REPO, SETUP, CHECK) starts, in a fresh temporary
% folder, an Octave process that runs a search of 2^63 - 1 masks (8
% variables, 20,000 rows, qualms 0, the global repo = REPO) with the lines
% SETUP (a cell of text) first in its function. With CALL (a cell of text),
% the child runs those lines in place of the search. In that folder the child
% writes, each file whole (by a rename) once it is there,
%   child_pid        its process id, just before the search
%   cleanup_time     time() when its onCleanup handler runs
%   search_returned  time() if the search returns
%   child.log        its output
% Once child_pid is there (within 60 seconds), [...] = CHECK(PID, SHELL)
% runs in the folder, SHELL the pid of the shell command that started the
% child. After CHECK, also when it fails, a child still alive is killed and
% the folder removed. The tests of signals and progress during a search
% start their children so.
  mex_dir = fileparts(which("mexquendel"));
  octave = fullfile(OCTAVE_HOME(), "bin", "octave-cli");
  start = pwd();
  work = tempname();
  mkdir(work);
  pid = 0;
  unwind_protect
    cd(work);
    if (nargin < 4)
      call = {"K = -ones(8); K(8, 8) = 1;"
              "class = mod((1:20000)' * (1:8) + floor((1:20000)' / 7), 3) + 1;"
              "[a, b, c, d, e] = mexquendel(class, ones(20000, 8), K, 0);"};
    endif
    write_child_script(work, repo, setup, call);
    command = sprintf("'%s' --no-history --norc --eval \"addpath('%s'); addpath('%s'); search_child()\" > child.log 2>&1", ...
                      octave, mex_dir, work);
    shell = system(command, false, "async");
    assert(wait_for_file("child_pid", 60), "the child did not start");
    pid = str2double(fileread("child_pid"));
    [varargout{1:nargout}] = check(pid, shell);
  unwind_protect_cleanup
    if (pid > 0 && process_alive(pid))
      kill(pid, 9);
    endif
    cd(start);
    confirm_recursive_rmdir(false, "local");
    rmdir(work, "s");
  end_unwind_protect
endfunction

function write_child_script(folder, repo, setup, call)
  indent = @(lines) cellfun(@(line) ["  " line], lines(:), "UniformOutput", false);
  fid = fopen(fullfile(folder, "search_child.m"), "w");
  fputs(fid, strjoin([
    {"function search_child()"}
    indent(setup)
    {"  global qualms repo meth_search miss_data"
     sprintf("  qualms = 0; repo = %d; meth_search = 1; miss_data = -1;", repo)}
    indent(call(1:end - 1))
    {"  cleanup = onCleanup(@() write_time('cleanup_time'));"
     "  write_line('child_pid', sprintf('%d', getpid()));"}
    indent(call(end))
    {"  write_time('search_returned');"
     "endfunction"
     ""
     "function write_time(name)"
     "  write_line(name, sprintf('%.6f', time()));"
     "endfunction"
     ""
     "function write_line(name, text)"
     "  % Whole or not at all: a reader that sees the file sees its line."
     "  fid = fopen([name '.partial'], 'w'); fprintf(fid, '%s\\n', text); fclose(fid);"
     "  rename([name '.partial'], name);"
     "endfunction"
     ""}], "\n"));
  fclose(fid);
endfunction
