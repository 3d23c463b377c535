% The toolbox on a nonlinear system: a dead zone with saturation driven by a
% measured input, with noise (examples/deadzone_system.m). With the default
% options the mask reads the input through which the nonlinearity acts,
% u(t-1), and the one-step forecasts of the held-out rows are at least 30 %
% better than least squares on the same lags.

%!test
%! % Inputs of the held-out rows beyond the training range are expected here.
%! warning("off", "qualitative_recode:outOfRange", "local");
%! for seed = 1:3
%!   [y, u] = deadzone_system(1000, seed);
%!   X = [y u];
%!   model = qualitative_fit(X(1:700, :), "names", {"y", "u"});
%!   % u(t-1) among the inputs of the mask, as the system is built; y(t-1)
%!   % in the mask or in the linear part.
%!   d = model.depth;
%!   assert(model.mask(d - 1, 2) < 0, "seed %d: mask %s", seed, mat2str(model.mask));
%!   own = model.mask(d - 1, 1) < 0 || (! isempty(model.linear) && any(model.linear.column == 1 & model.linear.lag == 1));
%!   assert(own, "seed %d: y(t-1) read neither by the mask nor by the linear part", seed);
%!   % Its gain over the autoregression on y's own lags is well beyond its
%!   % noise: the qualitative model carries the forecast.
%!   assert(model.combine.weight > 0, "seed %d: weight %g", seed, model.combine.weight);
%!   r = qualitative_validate(model, X(701:end, :));
%!   assert(r.count, 300);
%!   ratio = r.mae(1) / r.mae(4);
%!   assert(ratio < 0.7, "seed %d: MAE %.4f against %.4f of the autoregression", seed, r.mae(1), r.mae(4));
%! endfor

%!test
%! % The generator: the same series for the same seed, another for another;
%! % the input spans [-3, 3] and the noise stays within its bounds.
%! [y1, u1] = deadzone_system(500, 7);
%! [y2, u2] = deadzone_system(500, 7);
%! [y3, u3] = deadzone_system(500, 8);
%! assert({y1, u1}, {y2, u2});
%! assert(! isequal(u1, u3));
%! assert(min(u1) >= -3 && max(u1) <= 3);
%! f = sign(u1) .* min(max(abs(u1) - 1, 0), 1);
%! noise = y1(2:end) - 0.5 * y1(1:end - 1) - f(1:end - 1);
%! assert(max(abs(noise)) <= 0.05 + 1e-12);

%!test
%! % Many steps ahead with a system of models: the input u is forecast by its
%! % own model (u is white noise, so its forecast is near its mean), and
%! % the forecast of y decays to what that gives.
%! warning("off", "qualitative_recode:outOfRange", "local");
%! [y, u] = deadzone_system(400, 1);
%! X = [y u];
%! model = qualitative_fit(X(1:300, :), "system", true);
%! assert(cellfun(@(m) m.output, model.system), 2);
%! r = qualitative_validate(model, X(301:end, :), "steps", [1 2 5]);
%! assert(r.count', [100 99 96]);
%! % One step ahead the model reads the measured u(t-1), two and more steps
%! % ahead its forecast: the errors grow.
%! assert(r.mae(1, 1) < r.mae(1, 2));
