function [class, membership, side] = qualitative_recode(x, from, to, shape, miss_data)
%QUALITATIVE_RECODE  Qualitative triples of measured values.
%
%   [CLASS, MEMBERSHIP, SIDE] = qualitative_recode(X, FROM, TO, SHAPE, MISS_DATA)
%
%   Recodes the measured values X (a vector) into classes, memberships and
%   sides, m x 1 each, as the inverse of regenerate: with the global
%   memb_shape equal to SHAPE, regenerate(CLASS, MEMBERSHIP, SIDE, FROM, TO)
%   gives X back, up to rounding.
%
%   FROM (1 x n) and TO (2 x n) are the classes and landmarks that
%   regenerate takes. A value x belongs to class FROM(j) when
%   TO(1,j) <= x < TO(2,j); values below TO(1,2) go to the first class and
%   values from TO(1,n) up to the last. Center c, half width h and spread s
%   of each class are those of regenerate, and
%     SHAPE 0 (bell):      membership = exp(s*(x-c)^2)
%     SHAPE 1 (triangle):  membership = 1 - abs(x-c)/s
%     side = sign(x - c).
%   A value farther out than the range that the end classes regenerate
%   (more than h beyond the outer landmark) gets membership 0.5, the edge
%   of that range.
%
%   A missing value (NaN) gets class MISS_DATA, membership 1 and side 0.
%
%   See also REGENERATE.

n = numel(from);
if size(to, 1) ~= 2 || size(to, 2) ~= n || n == 0
  error('qualitative_recode: TO must be 2 x n and FROM 1 x n, n > 0');
end
lower = to(1, :);
upper = to(2, :);
width = upper - lower;

% Centers and spreads as regenerate builds them; the rule of the first
% class wins when there is only one.
center = (lower + upper) * 0.5;
half = center - lower;
triangle_spread = upper - lower;
center(n) = upper(n);
half(n) = width(n);
triangle_spread(n) = width(n) + width(n);
center(1) = lower(1);
half(1) = width(1);
triangle_spread(1) = width(1) + width(1);
bell_spread = log(0.5) ./ (half .* half);

x = x(:);
missing = isnan(x);
% Column j holds [TO(1,j), TO(2,j)); the lower landmarks of columns 2..n
% that x reaches count the columns above the first.
j = 1 + sum(bsxfun(@ge, x, lower(2:n)), 2);
j(missing) = 1;

c = reshape(center(j), [], 1);
distance = x - c;
if shape == 0
  membership = exp(reshape(bell_spread(j), [], 1) .* distance .^ 2);
else
  membership = 1 - abs(distance) ./ reshape(triangle_spread(j), [], 1);
end
% At the center the formulas can give 0/0 or -Inf*0 for a class of width 0.
membership(distance == 0) = 1;
membership = max(membership, 0.5);
side = sign(distance);
class = reshape(from(j), [], 1);

class(missing) = miss_data;
membership(missing) = 1;
side(missing) = 0;
