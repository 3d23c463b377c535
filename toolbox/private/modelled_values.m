function Z = modelled_values(X, modelled)
% MODELLED_VALUES  The values a model recodes: X with the differences of
% its columns MODELLED (NaN in the first row).
Z = X;
Z(:, modelled) = [NaN(1, sum(modelled)); diff(X(:, modelled), 1, 1)];
end
