% qualitative_fit(..., "significance", N): the chosen mask's p-value from
% surrogate searches, stored in the model, printed, and a warning where it
% is above 0.05.

%!shared X, NOISE
%! [y, u] = deadzone_system(300, 1);
%! X = [y u];
%! [e, f] = deadzone_system(300, 2);
%! NOISE = [f, u];   % an output that u does not drive, with no dynamics of its own

%!test
%! % The dead zone: the chosen mask at the minimum p-value of 19 shuffle
%! % surrogates; for both surrogates the p-value is qualitative_significance's
%! % among the bests of the mask's level, printed with the mask.
%! warning("off", "qualitative_recode:outOfRange", "local");
%! for surrogate = {"shuffle", "shift"}
%!   text = evalc('model = qualitative_fit(X, "significance", 19, "surrogate", surrogate{1}, "seed", 4);');
%!   s = model.significance;
%!   level = sum(model.mask(:) < 0);
%!   assert({s.surrogate, s.n, s.seed, s.level}, {surrogate{1}, 19, 4, level});
%!   assert(s.mask_p, (1 + sum(s.surrogates(level, :) >= s.mask_quality)) / 20);
%!   if (strcmp(surrogate{1}, "shuffle"))
%!     assert(s.mask_p, 0.05);
%!   endif
%!   assert(! isempty(strfind(text, sprintf("mask %s, p-value %.4g against 19", mat2str(model.mask), s.mask_p))));
%! endfor
%! % Without the option the model holds no p-value.
%! assert(isempty(qualitative_fit(X, "select", "quality").significance));

%!test
%! % An output that nothing drives: the chosen mask is chance, and the fit says so.
%! warning("off", "qualitative_recode:outOfRange", "local");
%! lastwarn("");
%! evalc('model = qualitative_fit(NOISE, "select", "quality", "significance", 19, "seed", 1);');
%! [msg, id] = lastwarn();
%! assert(model.significance.mask_p > 0.05);
%! assert(id, "qualitative_fit:notSignificant");
%! assert(! isempty(strfind(msg, "may be chance")));

%!test
%! % Fourier surrogates go through qualitative_fit_significance.
%! warning("off", "qualitative_recode:outOfRange", "local");
%! evalc('model = qualitative_fit(X, "select", "quality", "significance", 9, "surrogate", "fourier", "seed", 2);');
%! r = qualitative_fit_significance(model, X, 9, "seed", 2);
%! assert(model.significance.p, r.p);
%! assert(model.significance.surrogate, "fourier");

%!error <invalid value of option "surrogate"> qualitative_fit(X, "surrogate", "phase")
%!error <invalid value of option "significance"> qualitative_fit(X, "significance", -1)
