function [y, u] = deadzone_system(count, seed)
%DEADZONE_SYSTEM  A simulated system with a dead zone and saturation, driven by a measured input.
%
%   [Y, U] = deadzone_system(COUNT)
%   [Y, U] = deadzone_system(COUNT, SEED)
%
%   COUNT steps of
%     y(t) = 0.5 y(t-1) + f(u(t-1)) + e(t),
%     f(u) = sign(u) min(max(abs(u) - 1, 0), 1),
%   a dead zone of half width 1 with saturation at 1, driven by the measured
%   input u, uniform on [-3, 3], with noise e uniform on [-0.05, 0.05]. The
%   numbers come from the minimal standard generator (multiplier 16807,
%   modulus 2^31 - 1) seeded with SEED (default 1), so the series is the
%   same on every host and does not touch the host's random generators.
%
%   See also QUALITATIVE_NONLINEAR_EXAMPLE.

if nargin < 2
  seed = 1;
end
state = mod(fix(seed), 2147483647);
if state == 0
  state = 1;
end
draws = zeros(2 * count, 1);
for i = 1:2 * count
  state = mod(16807 * state, 2147483647);
  draws(i) = state / 2147483647;
end
u = 6 * draws(1:count) - 3;
noise = 0.1 * draws(count + 1:end) - 0.05;
f = @(v) sign(v) .* min(max(abs(v) - 1, 0), 1);
y = zeros(count, 1);
for t = 2:count
  y(t) = 0.5 * y(t - 1) + f(u(t - 1)) + noise(t);
end
end
