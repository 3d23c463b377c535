% The m-files that a MATLAB user reaches (toolbox/, its private/ folder and
% examples/) use no function or syntax that MATLAB lacks, outside their %!
% blocks, which only Octave runs; and the Example sections of the help texts
% run in MATLAB as written.

%!test
%! root = fileparts(fileparts(fileparts(which("matlab_faults"))));
%! faults = {};
%! for folder = {"toolbox", fullfile("toolbox", "private"), "examples", fullfile("examples", "private")}
%!   files = dir(fullfile(root, folder{1}, "*.m"));
%!   for i = 1:numel(files)
%!     faults = [faults, matlab_faults(fullfile(root, folder{1}, files(i).name))];
%!   endfor
%! endfor
%! assert(isempty(faults), "Octave only:\n%s", strjoin(faults, "\n"));

%!test
%! % Every way of writing Octave that the scan finds, each on a line of its own.
%! cases = {
%!   "print_usage();",               "print_usage()"
%!   "n = columns(x);",              "columns()"
%!   "printf('%d', 1);",             "printf()"
%!   "fflush(1);",                   "fflush()"
%!   "endif",                        "endif()"
%!   "end_try_catch",                "end_try_catch()"
%!   "if (!ok)",                     "! or !="
%!   "if a != b",                    "! or !="
%!   "i++;",                         "++, -- or an assignment operator"
%!   "x += 1;",                      "++, -- or an assignment operator"
%!   "x = 1; # note",                "# comment"
%!   "x = \"text\";",                "double-quoted text"};
%! % Code that MATLAB runs: fprintf, a field named rows, words in texts and
%! % comments, the transpose, ~=, ==, <=, the %! blocks.
%! fine = {"fprintf('%d\\n', numel(x)); s.rows = x';", ...
%!         "y = 'print_usage(), x != 1, #, \"'; % endif, i++", ...
%!         "if a ~= b && c == d || e <= f, x = [1 2]'; end", "%!test", "%! printf(\"%d\", 1) # Octave", ...
%!         "name = 'it''s'; z = x.' + y';", "x = 1; % x += 1 ..."};
%! file = [tempname() ".m"];
%! unwind_protect
%!   fid = fopen(file, "w");
%!   fprintf(fid, "%s\n", fine{:}, cases{:, 1});
%!   fclose(fid);
%!   faults = matlab_faults(file);
%!   expected = arrayfun(@(k) sprintf("%s:%d: %s", file, numel(fine) + k, cases{k, 2}), 1:rows(cases), "UniformOutput", false);
%!   assert(faults, expected);
%! unwind_protect_cleanup
%!   delete(file);
%! end_unwind_protect

%!test
%! % The Example sections of the help texts, as a MATLAB user pastes them.
%! files = dir(fullfile(fileparts(which("build_mex")), "*.m"));
%! faults = {};
%! file = [tempname() ".m"];
%! unwind_protect
%!   for i = 1:numel(files)
%!     name = files(i).name(1:end - 2);
%!     if (! isempty(regexp(get_help_text(name), '^\s*Example', "lineanchors", "once")))
%!       fid = fopen(file, "w");
%!       fputs(fid, help_example(name));
%!       fclose(fid);
%!       faults = [faults, strrep(matlab_faults(file), file, [name " example"])];
%!     endif
%!   endfor
%! unwind_protect_cleanup
%!   delete(file);
%! end_unwind_protect
%! assert(isempty(faults), "Octave only:\n%s", strjoin(faults, "\n"));
