% The toolbox as a user meets it: help texts whose examples run and give
% what they say, help stubs that ask for the build, and build_mex.

%!test
%! % plug-in, call form, words the help must name
%! cases = {
%!   "mexquendel", "[MASK, ENTROPY, REDUCTION, QUALITY, MASKS] = mexquendel(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP)", ...
%!     {"qualms", "repo", "meth_search", "miss_data", "REPORT.DAT"}
%!   "brastow", "[C, M, S] = brastow(CLASS, MEMBERSHIP, SIDE, MASK)", {"miss_data", "valida_dat"}
%!   "regenerate", "VALUES = regenerate(CLASS, MEMBERSHIP, SIDE, FROM, TO)", {"miss_data", "memb_shape"}};
%! for i = 1:rows(cases)
%!   [name, form, words] = cases{i, :};
%!   text = get_help_text(name);
%!   assert(! isempty(strfind(text, form)), "%s: no call form", name);
%!   for word = words
%!     assert(! isempty(regexp(text, ['(^|\s)' regexptranslate("escape", word{1}) '\s'], "once")), ...
%!            "%s: %s not described", name, word{1});
%!   endfor
%!   % The help block ends before the body of the stub.
%!   assert(isempty(strfind(text, "notBuilt")), "%s: help runs into the code", name);
%! endfor

%!test
%! evalc(help_example("mexquendel"));
%! assert({mask, H(1), U(1)}, {[-1 0; 0 1], 0, 1});
%! evalc(help_example("brastow"));
%! assert(C, [1 2 1; 2 3 2; 3 1 2; 1 2 1]);
%! evalc(help_example("regenerate"));
%! assert(v, [20; 17; 0; -1], 1e-12);
%! clear -global
%! % The public m-functions.
%! evalc(help_example("qualitative_recode"));
%! assert({c, m, s, x}, {[2; 3; 1; -1], [0.8; 0.5; 0.8; 1], [1; -1; 1; 0], [17; 20; 4; -1]}, 1e-12);
%! evalc(help_example("qualitative_landmarks"));
%! assert({FROM, TO}, {[1 2], [1 2; 2 9]});
%! evalc(help_example("qualitative_model_rows"));
%! assert(rows, [2; 5]);
%! evalc(help_example("qualitative_forecast"));
%! assert({one, multi}, {[2; -1; -1], [2; 3; 1]});
%! clear -global

%!test
%! % Without its MEX file a plug-in's name runs the stub, which says how to build.
%! toolbox = fileparts(which("build_mex"));
%! stubs = tempname();
%! mkdir(stubs);
%! unwind_protect
%!   for name = {"mexquendel", "brastow", "regenerate"}
%!     copyfile(fullfile(toolbox, [name{1} ".m"]), stubs);
%!   endfor
%!   addpath(stubs);
%!   for name = {"mexquendel", "brastow", "regenerate"}
%!     try
%!       feval(name{1}, 1, 2, 3, 4);
%!       error("the stub of %s returned", name{1});
%!     catch err
%!       assert(err.identifier, [name{1} ":notBuilt"]);
%!       assert(! isempty(strfind(err.message, "build_mex")));
%!     end_try_catch
%!   endfor
%! unwind_protect_cleanup
%!   rmpath(stubs);
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(stubs, "s");
%! end_unwind_protect

%!test
%! % build_mex builds all three with Octave's mex command; each then works.
%! out = fullfile(pwd, "built");
%! evalc("build_mex(out)");
%! addpath(out);
%! unwind_protect
%!   for name = {"mexquendel", "brastow", "regenerate"}
%!     assert(which(name{1}), fullfile(out, [name{1} "." mexext()]));
%!   endfor
%!   clear -global
%!   global qualms repo meth_search miss_data memb_shape valida_dat
%!   [qualms, repo, meth_search, miss_data, memb_shape, valida_dat] = deal(1, 0, 1, -1, 1, 1);
%!   [~, entropy, reduction, quality, ~] = mexquendel([1 1; 1 1; 2 1; 2 2], ones(4, 2), [-1 1], 0);
%!   assert([entropy, reduction, quality], [0.5, 0.5, 0.2], 1e-6);
%!   [c, m, s] = brastow([1 4; 2 5; 3 6], ones(3, 2), zeros(3, 2), [-1 0; -2 1]);
%!   assert(c, [1 2 5; 2 3 6]);
%!   assert(regenerate([2; 1], [0.8; 0.5], [1; -1], [1 2 3], [0 10 20; 10 20 30]), [17; -10], 1e-12);
%! unwind_protect_cleanup
%!   rmpath(out);
%!   clear mexquendel brastow regenerate
%!   clear -global
%! end_unwind_protect

%!test
%! % The demo runs without a display and writes its picture and report.
%! warning("off", "Octave:gnuplot-graphics", "local");
%! out = fullfile(pwd, "demo");
%! mkdir(out);
%! evalc("qualitative_demo(out)");
%! fid = fopen(fullfile(out, "qualitative_demo.png"), "r");
%! signature = fread(fid, 8)';
%! fclose(fid);
%! assert(signature, [137 80 78 71 13 10 26 10]);
%! report = fileread(fullfile(out, "REPORT.DAT"));
%! assert(strncmp(report, "\n\n OPTIMAL MASK SELECTION:\n", 27));
%! clear -global

%!test
%! % The demo leaves the session as it found it: the globals it sets are
%! % back (declared with their values, or undeclared), the folder is the
%! % same, and an existing REPORT.DAT keeps its lines, the log appended.
%! warning("off", "Octave:gnuplot-graphics", "local");
%! out = fullfile(pwd, "demo again");
%! mkdir(out);
%! fid = fopen(fullfile(out, "REPORT.DAT"), "w");
%! fprintf(fid, "earlier search\n");
%! fclose(fid);
%! clear -global
%! global repo miss_data
%! repo = 7; miss_data = "mine";
%! here = pwd;
%! evalc("qualitative_demo(out)");
%! assert(pwd, here);
%! assert(sort(who("global")), {"miss_data"; "repo"});
%! assert({repo, miss_data}, {7, "mine"});
%! report = fileread(fullfile(out, "REPORT.DAT"));
%! assert(strncmp(report, "earlier search\n\n\n OPTIMAL MASK SELECTION:\n", 42));
%! assert(sort({dir(out).name}), {".", "..", "REPORT.DAT", "qualitative_demo.png"});
%! clear -global
