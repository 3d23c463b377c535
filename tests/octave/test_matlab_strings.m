% MATLAB's strings as option names and text values: the functions read a
% string scalar as its character vector, and a cell of strings as a cell of
% character vectors. Octave 7 has no string class; a class of that name
% made here stands in for it, with MATLAB's char and cellstr.

%!function with_string_class(run)
%!  folder = tempname();
%!  mkdir(folder);
%!  fid = fopen(fullfile(folder, "string.m"), "w");
%!  fputs(fid, ["classdef string\n  properties\n    text\n  end\n  methods\n" ...
%!              "    function s = string(text)\n      s.text = text;\n    end\n" ...
%!              "    function c = char(s)\n      c = s.text;\n    end\n" ...
%!              "    function c = cellstr(s)\n      c = {s.text};\n    end\n  end\nend\n"]);
%!  fclose(fid);
%!  addpath(folder);
%!  unwind_protect
%!    assert(isa(string("x"), "string"));
%!    run();
%!  unwind_protect_cleanup
%!    rmpath(folder);
%!    confirm_recursive_rmdir(false, "local");
%!    rmdir(folder, "s");
%!  end_unwind_protect
%!endfunction

%!function strings_as_text()
%!  x = [1 5 2 8 3 9 4];
%!  assert(qualitative_landmarks(x, 2, string("width")), qualitative_landmarks(x, 2, "width"));
%!  X = [sin((1:120)' / 5), cos((1:120)' / 7)];
%!  model = qualitative_fit(X, string("names"), {string("y"), string("u")}, string("select"), string("quality"), ...
%!                          string("max_complexity"), 3);
%!  assert(model.names, {"y", "u"});
%!  assert(qualitative_predict(model, X, 2, string("future"), zeros(2, 2)), ...
%!         qualitative_predict(model, X, 2, "future", zeros(2, 2)));
%!  assert(qualitative_validate(model, X(101:end, :), string("steps"), 1, string("print"), false), ...
%!         qualitative_validate(model, X(101:end, :), "steps", 1, "print", false));
%!endfunction

%!test
%! with_string_class(@strings_as_text);
