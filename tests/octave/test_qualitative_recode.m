% Tests of the demo's recoding function: classes by landmarks, memberships
% and sides of both shapes, and regenerate as its inverse.

%!shared FROM, TO
%! FROM = [1 2 3];
%! TO = [0 10 20; 10 20 30];

%!test
%! % value, class, bell membership, triangle membership, side
%! cases = [ 0    1  1               1     0
%!           4    1  0.5^(16/100)    0.8   1
%!          -3    1  0.5^(9/100)     0.85 -1
%!          -15   1  0.5             0.5  -1
%!           10   2  0.5             0.5  -1
%!           12   2  0.5^(9/25)      0.7  -1
%!           15   2  1               1     0
%!           20   3  0.5             0.5  -1
%!           30   3  1               1     0
%!           38   3  0.5^(64/100)    0.6   1
%!           NaN -1  1               1     0];
%! for shape = 0:1
%!   [class, membership, side] = qualitative_recode(cases(:, 1), FROM, TO, shape, -1);
%!   assert([class, membership, side], cases(:, [2, 3 + shape, 5]), 1e-12);
%! endfor

%!test
%! % regenerate gives every value of the range back, a missing one as miss_data.
%! global miss_data memb_shape
%! miss_data = -1;
%! x = [linspace(-10, 40, 1001)'; NaN];
%! for shape = 0:1
%!   memb_shape = shape;
%!   [c, m, s] = qualitative_recode(x, FROM, TO, shape, miss_data);
%!   assert(regenerate(c, m, s, FROM, TO), [x(1:end - 1); -1], 1e-6);
%! endfor
%! clear -global

%!test
%! % Equal landmarks give a class of width 0, which no value enters.
%! [class, membership, side] = qualitative_recode([10; 10.5; 30], FROM, [0 10 10; 10 10 30], 0, -1);
%! assert(class, [3; 3; 3]);
%! assert(side, [-1; -1; 0]);
%! assert(membership, exp(log(0.5) / 400 * [20; 19.5; 0] .^ 2), 1e-12);

%!error <TO must be 2 x n> qualitative_recode(1, [1 2], [0; 1], 0, -1)
