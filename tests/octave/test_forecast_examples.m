% The forecasting workflow as a user meets it: the help examples of
% qualitative_fit, qualitative_predict and qualitative_validate run and give
% what they say, the four calls of docs/forecast.md on the bundled macroeconomic
% data, and the example on a nonlinear system.

%!function data = macro_data()
%!  here = fileparts(which("qualitative_demo"));
%!  data = dlmread(fullfile(here, "data", "macrodata.csv"), ",", 1, 0);
%!endfunction

%!test
%! warning("off", "qualitative_recode:outOfRange", "local");
%! evalc(help_example("qualitative_fit"));
%! assert(model.mask, [0 0; 0 -1; 1 0]);
%! assert(size(Y), [300 1]);
%! evalc(help_example("qualitative_predict"));
%! assert(Y, [5 3 1 5 3]);
%! assert(qualitative_predict(model, x(1:4))', [NaN 5 3 1]);
%! text = evalc(help_example("qualitative_validate"));
%! assert(strncmp(text, "Forecasts of x1 on 50 held-out rows", 35));
%! assert(isempty(who("global")));

%!test
%! % The four calls of docs/forecast.md on unemployment, 160 quarters to fit and 42
%! % held out: fit, forecast, score, plot.
%! warning("off", "Octave:gnuplot-graphics", "local");
%! X = macro_data();
%! unemployment = X(:, 1);
%! model = qualitative_fit(unemployment(1:160), "depth", 4, "differences", true, "names", {"unemp"});
%! Y = qualitative_predict(model, unemployment);
%! r = qualitative_validate(model, unemployment(161:end), "steps", [1 4]);
%! h = figure("visible", "off");
%! plot(1:202, unemployment, 1:202, Y);
%! close(h);
%! assert(r.count', [42 39]);
%! % The figures docs/forecast.md shows.
%! assert(model.mask, [-1; -2; -3; 1]);
%! % Beside the autoregression on the increments, the 5 nearest neighbors
%! % and the autoregression on the levels.
%! assert(r.mae(:, :)', [0.1760 0.2405 1.175 0.1837 0.1848 0.1833; 0.6738 0.7923 1.124 0.7154 0.7656 0.6809], 5e-4);
%! assert(r.best', [1 1]);
%! assert(qualitative_predict(model, unemployment, 4)', [9.7414 9.7059 9.5211 9.3383], 5e-4);
%! % On the rows of the choice the autoregressions on the increments and
%! % on the levels are alike, and the qualitative model's gain over their
%! % average is within its noise: the fit forecasts by that average.
%! assert(model.combine.weight, 0);
%! assert(model.selection.combine.base_weight, [0.5 0.5 0 0 0]);
%! % The baselines of the issue's table: persistence, training mean and
%! % least squares on three lags of the levels.
%! level = qualitative_fit(unemployment(1:160), "depth", 4, "differences", false, "names", {"unemp"});
%! r0 = qualitative_validate(level, unemployment(161:end));
%! assert(r0.mae(2:4)', [0.2405 1.175 0.1833], 5e-4);
%! % The forecasts of the held-out quarters read only the quarters before.
%! assert(Y(161:end), r.forecast{1}(:, 2));
%! for t = [161 180 202]
%!   assert(Y(t), qualitative_predict(model, unemployment(1:t - 1), 1));
%! endfor

%!test
%! % The example on the dead zone with saturation: the table, and the
%! % toolbox well ahead of the autoregression one step ahead.
%! warning("off", "Octave:gnuplot-graphics", "local");
%! out = fullfile(pwd, "nonlinear");
%! text = evalc("r = qualitative_nonlinear_example(out);");
%! assert(! isempty(regexp(text, "y\\(t\\) from [^\\n]*u\\(t-1\\)[^\\n]*: the structure of the system")));
%! assert(! isempty(strfind(text, "autoregression (2 lags)")));
%! assert(r.mae(1, 1) < 0.7 * r.mae(4, 1));
%! fid = fopen(fullfile(out, "qualitative_nonlinear_example.png"), "r");
%! signature = fread(fid, 8)';
%! fclose(fid);
%! assert(signature, [137 80 78 71 13 10 26 10]);
%! assert(isempty(who("global")));
