% Bad calls of the workflow and split-search functions, a table of cases:
% absurd sizes refused before memory is asked for, hand-altered models
% refused as a whole, options that are on or off given other values, saved
% searches that lack what the steps read. Each ends with its function's
% identifier and a message that names the argument, and writes no file.

%!shared model, X, cases, budget
%! u = sin((1:300)' * 0.7) + sin((1:300)' * 0.13);
%! y = [0; max(abs(u(1:end - 1)) - 0.5, 0) .* sign(u(1:end - 1))];
%! X = [y u];
%! model = qualitative_fit(X(1:240, :), "names", {"y", "u"});
%! budget = qualitative_search_parts(4);
%! altered = @(field, value) setfield(model, field, value);
%! layout = model.layout;
%! layout.in_col = 7;
%! index = model.index;
%! index.first = index.first + 1000;
%! % Call, identifier, a text its message holds, and the bytes that a
%! % machine must not have for the case to hold (0: any machine).
%! cases = {
%!   @() qualitative_fit(X, "classes", 1e9),               "qualitative_fit:badOption",        '"classes"', 0
%!   @() qualitative_fit(X, "depth", 1e9),                 "qualitative_fit:badOption",        '"depth"', 0
%!   @() qualitative_fit(X, "classes", {3}),               "qualitative_fit:badOption",        '"classes"', 0
%!   @() qualitative_fit(X, "system", "yes"),              "qualitative_fit:badOption",        '"system"', 0
%!   @() qualitative_fit(X, "system", NaN),                "qualitative_fit:badOption",        '"system"', 0
%!   @() qualitative_fit(X, "report", "yes"),              "qualitative_fit:badOption",        '"report"', 0
%!   @() qualitative_fit(X, "report", NaN),                "qualitative_fit:badOption",        '"report"', 0
%!   @() qualitative_predict(model, X, 1e9),               "qualitative_predict:outOfMemory",  "H = 1000000000", 2e11
%!   @() qualitative_validate(model, X(241:end, :), "steps", 1e9), "qualitative_validate:outOfMemory", '"steps"', 1e13
%!   @() qualitative_validate(model, X(241:end, :), "print", "yes"), "qualitative_validate:badOption", '"print"', 0
%!   @() qualitative_validate(model, X(241:end, :), "print", NaN),   "qualitative_validate:badOption", '"print"', 0
%!   @() qualitative_landmarks(X(:, 2), 1e9),              "qualitative_landmarks:outOfMemory", "N = 1000000000", 5e10
%!   @() qualitative_predict(altered("output", 3), X),     "qualitative_predict:badModel",     "output", 0
%!   @() qualitative_predict(altered("from", {1}), X),     "qualitative_predict:badModel",     "from", 0
%!   @() qualitative_predict(altered("to", {[1 2], [3 4]}), X), "qualitative_predict:badModel", "to", 0
%!   @() qualitative_predict(altered("differences", [0 NaN]), X), "qualitative_predict:badModel", "differences", 0
%!   @() qualitative_predict(altered("index", index), X),  "qualitative_predict:badModel",     "index", 0
%!   @() qualitative_predict(altered("index", 7), X),      "qualitative_predict:badModel",     "index", 0
%!   @() qualitative_predict(altered("layout", layout), X), "qualitative_predict:badModel",    "layout", 0
%!   @() qualitative_predict(altered("system", {7}), X),   "qualitative_predict:badModel",     "system", 0
%!   @() qualitative_predict(altered("neighbors", -1), X), "qualitative_predict:badModel",     "neighbors", 0
%!   @() qualitative_predict(altered("shape", true), X),   "qualitative_predict:badModel",     "shape", 0
%!   @() qualitative_validate(altered("X", "abc"), X(241:end, :)), "qualitative_validate:badModel", "X", 0
%!   @() qualitative_search_plan(1, 1, 1, 1, 1, 1),        "qualitative_search_plan:usage",    "call as", 0
%! };

%!test
%! folder = tempname();
%! mkdir(folder);
%! start = cd(folder);
%! unwind_protect
%!   for i = 1:rows(cases)
%!     [call, id, named, machine] = cases{i, :};
%!     if (machine > 0 && budget >= machine)
%!       continue;  % a machine with the memory that the case needs
%!     endif
%!     try
%!       call();
%!       error("no error from %s", func2str(call));
%!     catch err
%!       assert(err.identifier, id, func2str(call));
%!       assert(! isempty(strfind(err.message, named)), "%s: %s", func2str(call), err.message);
%!     end_try_catch
%!     assert(isempty(setdiff({dir().name}, {".", ".."})), func2str(call));
%!   endfor
%! unwind_protect_cleanup
%!   cd(start);
%!   rmdir(folder);
%! end_unwind_protect

%!test
%! % A saved search of the wrong shape, and a file that holds only a header.
%! global qualms repo meth_search miss_data
%! saved_globals = __saved_globals__();
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! folder = tempname();
%! mkdir(folder);
%! unwind_protect
%!   plan = fullfile(folder, "plan.mat");
%!   qualitative_search_save_plan(plan, mod((1:40)' * [1 2 3], 4), ones(40, 3), [-1 -2 -3; -4 -5 1], 3, 2);
%!   saved = load(plan);
%!   search = [saved.search, saved.search];
%!   save("-v7", plan, "search");
%!   header = fullfile(folder, "header.mat");
%!   fid = fopen(header, "w");
%!   fwrite(fid, ["MATLAB 5.0 MAT-file", repmat(" ", 1, 105), char([0 1 73 77])]);
%!   fclose(fid);
%!   for file = {plan, header}
%!     try
%!       qualitative_search_run_part(file{1}, 1);
%!       error("no error");
%!     catch err
%!       assert(err.identifier, "qualitative_search_run_part:cannotLoad");
%!       assert(! isempty(strfind(err.message, file{1})), err.message);
%!     end_try_catch
%!   endfor
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, "local");
%!   rmdir(folder, "s");
%!   __saved_globals__(saved_globals);
%! end_unwind_protect
