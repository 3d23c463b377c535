% The significance test where its null hypothesis holds and where it does
% not (tests/octave/significance_pvalues.m has the data): a small version of
% bench/significance_calibration.m. Under each null the rejections at 0.05
% of 300 runs stay within bounds that a valid test leaves with a chance
% below 10^-4 (the binomial distribution of 300 runs at 0.05; the runs are
% seeded, so the test gives the same counts every time); on the dead zone
% the true mask's p-value is the smallest there is, 1 / (N + 1).

%!function [low, high] = binomial_bounds(runs, rate, chance)
%! % The smallest LOW and largest HIGH with P(X < LOW) and P(X > HIGH) each
%! % at most CHANCE / 2 for X binomial of RUNS at RATE.
%! k = 0:runs;
%! pmf = exp(gammaln(runs + 1) - gammaln(k + 1) - gammaln(runs - k + 1) + k * log(rate) + (runs - k) * log(1 - rate));
%! below = cumsum(pmf);
%! above = fliplr(cumsum(fliplr(pmf)));
%! low = k(find(below > chance / 2, 1));
%! high = k(find(above <= chance / 2, 1)) - 1;
%!endfunction

%!test
%! [low, high] = binomial_bounds(300, 0.05, 1e-4);
%! assert([low, high], [3, 32]);
%! % Outputs independent of the inputs and of their own past: shuffle.
%! p = significance_pvalues("independent", "shuffle", 300, 19, 1);
%! rejected = sum(p(1, :) <= 0.05);
%! assert(rejected >= low && rejected <= high, "shuffle: %d of 300 rejected at level 1", rejected);
%! % An output with its own dynamics, independent of the input: shift. (At
%! % level 1 the output's own past is the best mask, which a shift keeps.)
%! p = significance_pvalues("dynamics", "shift", 300, 19, 1);
%! rejected = sum(p(2, :) <= 0.05);
%! assert(rejected >= low && rejected <= high, "shift: %d of 300 rejected at level 2", rejected);

%!test
%! % The dead zone: y(t) from y(t-1) and u(t-1) at p = 1/100, the minimum of
%! % 99 surrogates, on 3 seeds and for both surrogates.
%! [~, named] = significance_pvalues("deadzone", "shuffle", 3, 99, 1);
%! assert(named, [0.01 0.01 0.01]);
%! [~, named] = significance_pvalues("deadzone", "shift", 3, 99, 1);
%! assert(named, [0.01 0.01 0.01]);
