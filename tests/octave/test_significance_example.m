% examples/qualitative_significance_example.m: the table of a significance
% test and its histogram, written as a PNG picture without a display.

%!test
%! warning("off", "Octave:gnuplot-graphics", "local");
%! out = fullfile(pwd, "significance");
%! unwind_protect
%!   text = evalc("qualitative_significance_example(out)");
%!   assert(! isempty(strfind(text, "99 shift surrogates, seed 1")));
%!   assert(! isempty(strfind(text, "Mask of level 2: quality")));
%!   assert(! isempty(strfind(text, "p-value 0.0100")));
%!   fid = fopen(fullfile(out, "qualitative_significance.png"), "r");
%!   signature = fread(fid, 8)';
%!   fclose(fid);
%!   assert(signature, [137 80 78 71 13 10 26 10]);
%!   assert(isempty(who("global")));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir(false, "local");
%!   if (exist(out, "dir"))
%!     rmdir(out, "s");
%!   endif
%! end_unwind_protect
